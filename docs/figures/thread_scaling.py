"""Speed-up of two threads over one against n for whole rules: kelvor's correctly rounded
default and formula path, and the sin + cos floor. Data as for time_per_node.py."""

import matplotlib.pyplot as plt
from figure_data import benchmark_series, correctly_rounded_ns_per_node

series = benchmark_series()
correct = correctly_rounded_ns_per_node()
pairs = [
    ("kelvor default", correct["1"], correct["2"], "C0"),
    ("kelvor faithful=False", series["kelvor-1"], series["kelvor-2"], "C1"),
    ("floor: sin + cos", series["floor-1"], series["floor-2"], "k"),
]
figure, axis = plt.subplots(figsize=(7.0, 3.8))
for label, one, two, color in pairs:
    n = sorted(set(one) & set(two))
    axis.semilogx(n, [one[m] / two[m] for m in n], marker="o", ms=4, color=color, label=label)
axis.axhline(2.0, color="0.6", lw=0.8, ls="--")
axis.axhline(1.0, color="0.6", lw=0.8)
axis.set_xlabel("order n")
axis.set_ylabel("time on 1 thread ÷ time on 2")
axis.set_title("Thread scaling on the 2-core machine (whole calls from Python)")
axis.set_ylim(0.5, 2.5)
axis.grid(True, which="both", alpha=0.3)
axis.legend(fontsize=8)
figure.tight_layout()
