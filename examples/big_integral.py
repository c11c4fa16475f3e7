"""∫_0^1 cos(10^6·x) dx = sin(10^6)/10^6 with a rule of 10^9 nodes, in bounded memory.

The whole rule would take 16 GB; kelvor.integrate makes it 2^20 nodes at a time.
Usage: python examples/big_integral.py [N]   (prints time and peak memory)
"""

from __future__ import annotations

import math
import resource
import sys
import time

import numpy as np

import kelvor

OMEGA = 1e6


def main() -> None:
    n = int(sys.argv[1]) if len(sys.argv) > 1 else 10**9
    start = time.perf_counter()
    value = kelvor.integrate(lambda x: np.cos(OMEGA * x), 0.0, 1.0, n)
    seconds = time.perf_counter() - start
    exact = math.sin(OMEGA) / OMEGA
    peak_mib = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024
    print(f"n = {n}: {value!r} (exact {exact!r}, error {abs(value - exact):.1e})")
    print(f"time {seconds:.0f} s, peak memory {peak_mib:.0f} MiB")


if __name__ == "__main__":
    main()
