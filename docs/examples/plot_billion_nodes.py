"""
A billion-node rule, streamed
=============================

A rule of 10⁹ nodes would take 16 GB. :func:`kelvor.integrate` never holds it:
it makes the rule 2²⁰ nodes at a time, calls the integrand on each slice and adds
the slices' sums exactly rounded, so memory stays near 100 MB for any order.

The integrand cos(10⁶ x) on [0, 1] oscillates 160,000 times; its integral is
sin(10⁶)/10⁶. This page is built with N = 10⁸ nodes to keep the build
short; set ``N = 10**9`` for the billion (about 25 s on two cores, 58 MiB peak for the
whole process).
"""

import math
import resource
import time

import numpy as np

import kelvor

N = 10**8

start = time.perf_counter()
value = kelvor.integrate(lambda x: np.cos(1e6 * x), 0.0, 1.0, N)
seconds = time.perf_counter() - start
exact = math.sin(1e6) / 1e6
peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024  # KiB on Linux
print(f"n = {N:.0e}: {value!r}")
print(f"exact:      {exact!r}, error {abs(value - exact):.1e}")
print(f"{seconds:.1f} s; peak resident memory of this process so far {peak:.0f} MiB")

# %%
# The errors of the nodes (each within half an ulp) are magnified by the phase
# 10⁶ x and add up like a random walk over the slices, to about
# 10⁻¹⁵ at a billion nodes. The chunk size changes only the rounding within slices:

for chunk in (2**16, 2**20, 2**24):
    print(chunk, kelvor.integrate(lambda x: np.cos(1e6 * x), 0.0, 1.0, 10**7, chunk=chunk))
