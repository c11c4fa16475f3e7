"""The same integral on a local Dask cluster: worker processes on this machine, loopback only.

Each worker computes its own blocks of the rule; only f and a few integers travel.
Usage: python examples/cluster_integral.py [N] [WORKERS]   (needs pip install kelvor[dask])
"""

from __future__ import annotations

import math
import os
import resource
import sys
import time

import numpy as np
from distributed import Client, LocalCluster

import kelvor.dask

OMEGA = 1e6


def integrand(x: np.ndarray) -> np.ndarray:
    return np.cos(OMEGA * x)


def peak_rss_mib() -> float:
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024


def main() -> None:
    n = int(sys.argv[1]) if len(sys.argv) > 1 else 10**9
    workers = int(sys.argv[2]) if len(sys.argv) > 2 else 2
    # One Dask thread and one OpenMP thread per worker process: the processes share the cores.
    os.environ["OMP_NUM_THREADS"] = "1"
    with (
        LocalCluster(
            n_workers=workers, threads_per_worker=1, host="127.0.0.1", dashboard_address=None
        ) as cluster,
        Client(cluster) as client,
    ):
        start = time.perf_counter()
        value = kelvor.dask.integrate(integrand, 0.0, 1.0, n)
        seconds = time.perf_counter() - start
        peaks = client.run(peak_rss_mib)
    exact = math.sin(OMEGA) / OMEGA
    print(f"n = {n} on {workers} workers: {value!r} (exact {exact!r}, error {abs(value - exact):.1e})")
    print(
        f"time {seconds:.0f} s, peak memory per worker " + ", ".join(f"{p:.0f} MiB" for p in peaks.values())
    )


if __name__ == "__main__":
    main()
