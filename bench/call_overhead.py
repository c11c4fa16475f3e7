"""Cost of one small call of kelvor.rule, in microseconds: the allocating call
rule(n), the buffer-reusing call rule(n, out=(x, w)), and a mapped interval
rule(n, 0.0, 1.0), at n = 1, 10, 100 and 1000.

    .venv/bin/python bench/call_overhead.py

For small n the Python layer and the extension's argument handling cost more
than computing the rule, so this measures them. Each figure is the median over
repeats of the mean of a tight loop (the machine is shared: the median is
robust to a repeat disturbed by another process).
"""

from __future__ import annotations

import statistics
import timeit

import numpy as np

import kelvor

ORDERS = (1, 10, 100, 1000)
REPEATS = 15


def microseconds(call: str, n: int) -> float:
    x, w = np.empty(n), np.empty(n)
    namespace = {"kelvor": kelvor, "n": n, "x": x, "w": w}
    timer = timeit.Timer(call, globals=namespace)
    loops, _ = timer.autorange()
    return statistics.median(t / loops * 1e6 for t in timer.repeat(REPEATS, loops))


def main() -> None:
    calls = {
        "rule(n)": "kelvor.rule(n)",
        "rule(n, out=(x, w))": "kelvor.rule(n, out=(x, w))",
        "rule(n, 0.0, 1.0)": "kelvor.rule(n, 0.0, 1.0)",
        "lobatto(max(n, 2), 0.0, 1.0)": "kelvor.lobatto(max(n, 2), 0.0, 1.0)",
    }
    print("| call | " + " | ".join(f"n = {n}" for n in ORDERS) + " |")
    print("|---|" + "---:|" * len(ORDERS))
    for name, call in calls.items():
        cells = [f"{microseconds(call, n):.2f}" for n in ORDERS]
        print(f"| `{name}` | " + " | ".join(cells) + " |")


if __name__ == "__main__":
    main()
