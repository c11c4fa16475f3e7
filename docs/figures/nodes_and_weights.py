"""The nodes and weights of the three families' rules of 12 points on [−1, 1], computed by kelvor."""

import matplotlib.pyplot as plt

import kelvor

N = 12
rules = {
    "Gauss–Legendre": kelvor.rule(N),
    "Gauss–Lobatto": kelvor.lobatto(N),
    "Gauss–Radau (left)": kelvor.radau(N),
}
figure, axis = plt.subplots(figsize=(7.0, 3.6))
for offset, (label, (x, w)) in enumerate(rules.items()):
    shift = (offset - 1) * 0.006
    axis.vlines(x + shift, 0.0, w, color=f"C{offset}", lw=1.2)
    axis.plot(x + shift, w, "o", color=f"C{offset}", ms=4, label=label)
axis.set_xlabel("node x")
axis.set_ylabel("weight w")
axis.set_title(f"Rules of {N} points: each node and its weight")
axis.set_xlim(-1.05, 1.05)
axis.set_ylim(0.0, None)
axis.grid(True, alpha=0.3)
axis.legend(fontsize=8)
figure.tight_layout()
