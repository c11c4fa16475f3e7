"""
An integral on a Dask cluster
=============================

:func:`kelvor.dask.integrate` splits the rule into blocks and sends each task only the
order and the block's positions: the worker computes its block of nodes and weights, calls
the integrand, and returns one sum. Here a local ``distributed`` cluster of two worker
processes on this machine (loopback only, one OpenMP thread per worker); point
:class:`distributed.Client` at a scheduler's address to use a real cluster.

The result is the streaming :func:`kelvor.integrate` with ``chunk`` equal to the block
length, bit for bit. This page uses 10⁷ nodes; ``examples/cluster_integral.py``
runs 10⁹.
"""

import math
import os

os.environ["OMP_NUM_THREADS"] = "1"  # the two worker processes share the cores

import numpy as np
from distributed import Client, LocalCluster

import kelvor
import kelvor.dask

N = 10**7
BLOCK = 2**20


def integrand(x: np.ndarray) -> np.ndarray:
    return np.cos(1e6 * x)


with (
    LocalCluster(n_workers=2, threads_per_worker=1, host="127.0.0.1", dashboard_address=None) as cluster,
    Client(cluster) as client,
):
    on_cluster = kelvor.dask.integrate(integrand, 0.0, 1.0, N, chunks=BLOCK)
    workers = len(client.scheduler_info()["workers"])

streamed = kelvor.integrate(integrand, 0.0, 1.0, N, chunk=BLOCK)
print(f"{workers} workers: {on_cluster!r}")
print(f"streamed:  {streamed!r} (the same bits: {on_cluster == streamed})")
print(f"exact:     {math.sin(1e6) / 1e6!r}")
