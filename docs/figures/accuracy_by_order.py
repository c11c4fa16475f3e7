"""Largest error in ulp of the weights, and of the nodes x, against the order: kelvor's correctly
rounded default and formula path, SciPy's roots_legendre and NumPy's leggauss. Data: the
committed sweep against mpmath, bench/faithful-accuracy.md (tools/faithful_sweep.py)."""

import matplotlib.pyplot as plt
from figure_data import markdown_table, number

rows = markdown_table("bench/faithful-accuracy.md", "| order | nodes | method |")
labels = {
    "kelvor faithful": ("kelvor (default)", "C0"),
    "kelvor fast": ("kelvor faithful=False", "C1"),
    "scipy roots_legendre": ("SciPy roots_legendre", "C2"),
    "numpy leggauss": ("NumPy leggauss", "C3"),
}
figure, axes = plt.subplots(1, 2, figsize=(9.0, 3.8), sharex=True)
for method, (label, color) in labels.items():
    mine = [row for row in rows if row[2] == method]
    orders = [number(row[0]) for row in mine]
    for axis, column in ((axes[0], 5), (axes[1], 7)):
        axis.loglog(orders, [number(row[column]) for row in mine], "o-", ms=4, color=color, label=label)
for axis, name in zip(axes, ("node x", "weight w")):
    axis.axhline(0.5, color="0.6", lw=0.8, ls="--")
    axis.set_xlabel("order n")
    axis.set_title(f"{name}: largest error")
    axis.grid(True, which="both", alpha=0.3)
axes[0].set_ylabel("ulp of the exact value")
axes[1].legend(fontsize=7)
figure.tight_layout()
