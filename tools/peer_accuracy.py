#!/usr/bin/env python3
"""kelvor's, SciPy's, NumPy's and GSL's Gauss–Jacobi, Gauss–Hermite and Gauss–Laguerre
rules against the mpmath reference files (tools/jacobi_sweep.py,
tools/hermite_laguerre_sweep.py): per peer and file, the share of nodes and weights
that are the nearest doubles, the largest error in ulps, and the weights that are NaN
or lost (0 where the nearest double is not).

    python tools/peer_accuracy.py tests/data/jacobi_reference.txt \\
        tests/data/hermite_orders.txt.gz tests/data/laguerre_orders.txt.gz

Prints a Markdown table. Weights are compared where the nearest double is normal;
subnormal and vanished ones are counted, not measured in ulps. Orders above
--max-order (1000) are skipped: the peers' eigenvalue solvers take O(n²) memory and
time there. GSL (gsl_integration_fixed, Debian's libgsl-dev) is called through ctypes
and left out, with a note, where the library is not installed.
"""

from __future__ import annotations

import argparse
import ctypes
import ctypes.util
import gzip
import math
import sys
from collections import defaultdict
from collections.abc import Callable, Iterator, Sequence
from dataclasses import dataclass, field
from pathlib import Path

import numpy as np
from numpy.polynomial import chebyshev, hermite, hermite_e, laguerre
from scipy import special

import kelvor

# A rule of order n with the family's parameters (α, β for Jacobi, α for Laguerre, none
# for Hermite): nodes ascending and their weights; empty arrays where the peer has none.
Rule = Callable[[int, tuple[float, ...]], tuple[np.ndarray, np.ndarray]]
NONE = (np.array([]), np.array([]))


class Gsl:
    """gsl_integration_fixed through ctypes: the rule of a named type on [a, b] with its
    (α, β), nodes sorted ascending with their weights."""

    def __init__(self) -> None:
        name = ctypes.util.find_library("gsl")
        self.lib = ctypes.CDLL(name) if name else None
        if self.lib is None:
            return
        self.lib.gsl_set_error_handler_off()
        alloc = self.lib.gsl_integration_fixed_alloc
        alloc.restype = ctypes.c_void_p
        alloc.argtypes = [ctypes.c_void_p, ctypes.c_size_t] + [ctypes.c_double] * 4
        for getter in ("gsl_integration_fixed_nodes", "gsl_integration_fixed_weights"):
            getattr(self.lib, getter).restype = ctypes.POINTER(ctypes.c_double)
            getattr(self.lib, getter).argtypes = [ctypes.c_void_p]
        self.lib.gsl_integration_fixed_free.argtypes = [ctypes.c_void_p]

    def rule(
        self, kind: str, n: int, a: float, b: float, alpha: float, beta: float
    ) -> tuple[np.ndarray, np.ndarray]:
        assert self.lib is not None
        rule_type = ctypes.c_void_p.in_dll(self.lib, f"gsl_integration_fixed_{kind}")
        work = self.lib.gsl_integration_fixed_alloc(rule_type, n, a, b, alpha, beta)
        if not work:
            return np.full(n, math.nan), np.full(n, math.nan)
        try:
            x = np.ctypeslib.as_array(self.lib.gsl_integration_fixed_nodes(work), (n,)).copy()
            w = np.ctypeslib.as_array(self.lib.gsl_integration_fixed_weights(work), (n,)).copy()
        finally:
            self.lib.gsl_integration_fixed_free(work)
        order = np.argsort(x, kind="stable")
        return x[order], w[order]


GSL = Gsl()


def jacobi_peers() -> dict[str, Rule]:
    peers: dict[str, Rule] = {
        "kelvor": lambda n, p: kelvor.rule(n, kind="jacobi", alpha=p[0], beta=p[1]),
        "SciPy roots_jacobi": lambda n, p: special.roots_jacobi(n, p[0], p[1]),
        "NumPy chebgauss (α = β = −½)": lambda n, p: (
            chebyshev.chebgauss(n)[0][::-1].copy() if p == (-0.5, -0.5) else np.array([]),
            chebyshev.chebgauss(n)[1] if p == (-0.5, -0.5) else np.array([]),
        ),
    }
    if GSL.lib is not None:  # (b − x)^α (x − a)^β on [a, b]
        peers["GSL jacobi"] = lambda n, p: GSL.rule("jacobi", n, -1.0, 1.0, p[0], p[1])
    return peers


def hermite_peers(probabilists: bool) -> dict[str, Rule]:
    if probabilists:
        peers: dict[str, Rule] = {
            "kelvor": lambda n, _: kelvor.rule(n, kind="hermite-prob"),
            "SciPy roots_hermitenorm": lambda n, _: special.roots_hermitenorm(n),
            "NumPy hermegauss": lambda n, _: hermite_e.hermegauss(n),
        }
    else:
        peers = {
            "kelvor": lambda n, _: kelvor.rule(n, kind="hermite"),
            "SciPy roots_hermite": lambda n, _: special.roots_hermite(n),
            "NumPy hermgauss": lambda n, _: hermite.hermgauss(n),
        }
    if GSL.lib is not None:  # |x − a|^α e^(−b (x − a)²)
        rate = 0.5 if probabilists else 1.0
        peers["GSL hermite"] = lambda n, _: GSL.rule("hermite", n, 0.0, rate, 0.0, 0.0)
    return peers


def laguerre_peers() -> dict[str, Rule]:
    peers: dict[str, Rule] = {
        "kelvor": lambda n, p: kelvor.rule(n, kind="laguerre", alpha=p[0]),
        "SciPy roots_genlaguerre": lambda n, p: special.roots_genlaguerre(n, p[0]),
        "NumPy laggauss (α = 0)": lambda n, p: laguerre.laggauss(n) if p == (0.0,) else NONE,
    }
    if GSL.lib is not None:  # (x − a)^α e^(−b (x − a)) on [a, ∞)
        peers["GSL laguerre"] = lambda n, p: GSL.rule("laguerre", n, 0.0, 1.0, p[0], 0.0)
    return peers


PEERS: dict[str, Callable[[], dict[str, Rule]]] = {
    "jacobi": jacobi_peers,
    "hermite": lambda: hermite_peers(False),
    "hermite-prob": lambda: hermite_peers(True),
    "laguerre": laguerre_peers,
}


@dataclass
class Tally:
    nodes: int = 0
    x_nearest: int = 0
    w_measured: int = 0
    w_nearest: int = 0
    x_worst: float = 0.0
    w_worst: float = 0.0
    nan: int = 0
    lost: int = 0
    orders: set[int] = field(default_factory=set)


def ulps(got: float, want: float) -> float:
    if got == want:
        return 0.0
    if not math.isfinite(got):
        return math.inf
    if want == 0:
        return math.inf
    return abs(got - want) / math.ulp(want)


# The reference nodes of one file, grouped by (parameters, n): (position in the ascending
# rule, x, w), the nearest doubles.
Nodes = dict[tuple[tuple[float, ...], int], list[tuple[int, float, float]]]


def read(path: Path) -> tuple[str, Nodes]:
    """The family the file's header names, and its nodes. Jacobi files count k from x = +1;
    Hermite and Laguerre files from the smallest node."""
    opener = gzip.open if path.suffix == ".gz" else open
    family = ""
    rules: Nodes = defaultdict(list)
    with opener(path, "rt", encoding="ascii") as lines:
        for line in lines:
            if line.startswith("#"):
                if "jacobi_sweep.py" in line:
                    family = "jacobi"
                elif "hermite_laguerre_sweep.py" in line:
                    family = line.split("hermite_laguerre_sweep.py")[1].split()[1]
                continue
            fields = line.split()
            if family == "jacobi":
                parameters = (float(fields[0]), float(fields[1]))
                n, k = int(fields[2]), int(fields[3])
                position, x, w = n - k, fields[4], fields[5]
            else:
                parameters = (float.fromhex(fields.pop(0)),) if family == "laguerre" else ()
                n, k = int(fields[0]), int(fields[1])
                position, x, w = k - 1, fields[2], fields[3]
            rules[(parameters, n)].append((position, float.fromhex(x), float.fromhex(w)))
    if not family:
        raise SystemExit(f"{path}: no 'Generated by' line naming a sweep")
    return family, rules


def compare(family: str, rules: Nodes, max_order: int) -> Iterator[tuple[str, Tally]]:
    for peer, rule in PEERS[family]().items():
        tally = Tally()
        for (parameters, n), nodes in sorted(rules.items()):
            if n > max_order:
                continue
            with np.errstate(all="ignore"):
                try:
                    xs, ws = rule(n, parameters)
                except (ValueError, OverflowError, np.linalg.LinAlgError):
                    xs, ws = np.full(n, math.nan), np.full(n, math.nan)
            if len(xs) == 0:
                continue
            tally.orders.add(n)
            for position, x, w in nodes:
                got_x, got_w = float(xs[position]), float(ws[position])
                tally.nodes += 1
                tally.x_nearest += got_x == x
                tally.x_worst = max(tally.x_worst, ulps(got_x, x))
                if math.isnan(got_x) or math.isnan(got_w):
                    tally.nan += 1
                if got_w == 0 and w != 0:
                    tally.lost += 1
                if sys.float_info.min <= w < math.inf:
                    tally.w_measured += 1
                    tally.w_nearest += got_w == w
                    tally.w_worst = max(tally.w_worst, ulps(got_w, w))
        if tally.nodes:
            yield peer, tally


def main(argv: Sequence[str] | None = None) -> int:
    parser = argparse.ArgumentParser(description=(__doc__ or "").split("\n\n")[0])
    parser.add_argument("files", nargs="+", type=Path)
    parser.add_argument("--max-order", type=int, default=1000)
    args = parser.parse_args(argv)
    if GSL.lib is None:
        print("(GSL is not installed here: its rows are left out)\n")
    print("| rule | file | nodes | x nearest | x worst (ulp) | w nearest | w worst (ulp) | NaN | w lost |")
    print("|---|---|---|---|---|---|---|---|---|")
    for path in args.files:
        family, rules = read(path)
        for peer, t in compare(family, rules, args.max_order):
            print(
                f"| {peer} | {path.name} | {t.nodes} | {t.x_nearest / t.nodes:.1%} | {t.x_worst:.3g} "
                f"| {t.w_nearest / max(t.w_measured, 1):.1%} | {t.w_worst:.3g} | {t.nan} | {t.lost} |"
            )
    return 0


if __name__ == "__main__":
    sys.exit(main())
