"""Error in ulp of every node and weight of the rule of order 1000: kelvor's correctly rounded
default, its formula path, SciPy's roots_legendre and NumPy's leggauss, against the correctly
rounded values of the committed mpmath reference (tests/data/faithful_orders.txt.gz)."""

import matplotlib.pyplot as plt
import numpy as np
import scipy.special
from figure_data import reference_rule, ulp_distance

import kelvor

N = 1000
exact_x, exact_w = reference_rule(N)
methods = {
    "kelvor (default)": kelvor.rule(N),
    "kelvor faithful=False": kelvor.rule(N, faithful=False),
    "SciPy roots_legendre": scipy.special.roots_legendre(N),
    "NumPy leggauss": np.polynomial.legendre.leggauss(N),
}
styles = {
    "kelvor (default)": ("C0", 3.0),
    "kelvor faithful=False": ("C1", 1.0),
    "SciPy roots_legendre": ("C2", 1.0),
    "NumPy leggauss": ("C3", 1.0),
}

figure, axes = plt.subplots(1, 2, figsize=(9.0, 3.8), sharex=True)
for label, (x, w) in methods.items():
    color, width = styles[label]
    for axis, values, exact in ((axes[0], x, exact_x), (axes[1], w, exact_w)):
        errors = ulp_distance(np.asarray(values), exact)
        # the default on top: its errors, all 0, would hide under the others'
        axis.plot(
            exact_x,
            errors,
            ".",
            ms=width + 1,
            color=color,
            zorder=3 if label == "kelvor (default)" else 2,
            label=f"{label}: max {errors.max():.3g}",
        )
for axis, name in zip(axes, ("node x", "weight w")):
    axis.set_yscale("symlog", linthresh=1.0)
    axis.set_ylim(-0.2, None)
    axis.set_xlabel("node x")
    axis.set_title(f"{name}: distance from the correctly rounded value")
    axis.grid(True, alpha=0.3)
    axis.legend(fontsize=7, loc="upper center")
axes[0].set_ylabel("ulp (0 = correctly rounded)")
figure.suptitle(f"Gauss–Legendre rule of order {N} against mpmath (50 digits)", fontsize=10)
figure.tight_layout()
