"""Time per node of a whole rule against n: kelvor's correctly rounded default and formula path,
the peers and the floor of one libm sin and cos per node, at 1 and 2 threads. Data: the
benchmark's committed results (bench/results/results.json, bench/run.sh) and the table of the
correctly rounded rule on the performance page (bench/speed_targets.py)."""

import matplotlib.pyplot as plt
from figure_data import benchmark_series, correctly_rounded_ns_per_node

series = benchmark_series()
correct = correctly_rounded_ns_per_node()
lines = [
    ("kelvor default, 1 thread", correct["1"], "C0", "-"),
    ("kelvor default, 2 threads", correct["2"], "C0", "--"),
    ("kelvor faithful=False, 1 thread", series["kelvor-1"], "C1", "-"),
    ("kelvor faithful=False, 2 threads", series["kelvor-2"], "C1", "--"),
    ("floor: sin + cos, 1 thread", series["floor-1"], "k", "-"),
    ("floor: sin + cos, 2 threads", series["floor-2"], "k", "--"),
    ("Newton (roots_legendre_brute)", series["brute"], "C4", ":"),
    ("SciPy roots_legendre", series["scipy"], "C2", ":"),
    ("NumPy leggauss", series["leggauss"], "C3", ":"),
]
figure, axis = plt.subplots(figsize=(7.5, 4.5))
for label, values, color, style in lines:
    n = sorted(values)
    # results.json holds seconds per call, the default's table ns per node
    per_node = [values[m] if label.startswith("kelvor default") else values[m] / m * 1e9 for m in n]
    axis.loglog(n, per_node, style, marker="o", ms=3, color=color, label=label)
axis.set_xlabel("order n")
axis.set_ylabel("ns per node (whole call from Python)")
axis.set_title("Time per node of a whole rule")
axis.grid(True, which="both", alpha=0.3)
axis.legend(
    fontsize=7, ncol=2, loc="upper center", bbox_to_anchor=(0.5, -0.16)
)  # below: the lines fill the axes
figure.tight_layout()
