"""Check that the Newton solver roots_legendre_brute(n) terminates.

Its iteration has no cap: it stops only when a step is at most 1e-15 (or NaN).
This runs every order 1 … --every and a dense sample of orders up to --max in
a worker process (one thread), and ends the worker when an order takes far
longer than the n² cost of its neighbours predicts, reporting that order as
not terminating; the sweep then goes on from the next order in a new worker.
Each finished rule is also checked for sanity: finite, strictly ascending
nodes in [−1, 1], positive weights summing to 2.

    OMP_NUM_THREADS=1 nice .venv/bin/python tools/newton_sweep.py

The cost is about n² recurrence steps per order, so the full default sweep
takes some minutes of one core.
"""

from __future__ import annotations

import argparse
import os
import random
import selectors
import subprocess
import sys
import time
from collections.abc import Iterator


def worker() -> None:
    """Read orders from stdin; for each, solve and print 'n seconds verdict'."""
    import numpy as np

    import _kelvor

    for line in sys.stdin:
        n = int(line)
        start = time.perf_counter()
        x, w = _kelvor.roots_legendre_brute(n)
        seconds = time.perf_counter() - start
        problems = []
        if not (np.all(np.isfinite(x)) and np.all(np.isfinite(w))):
            problems.append("non-finite")
        if np.any(np.diff(x) <= 0) or (n and (x[0] < -1 or x[-1] > 1)):
            problems.append("nodes not strictly ascending in [-1, 1]")
        if np.any(w <= 0):
            problems.append("non-positive weight")
        if n and abs(float(np.sum(w)) - 2.0) > 1e-9:
            problems.append(f"weights sum to {float(np.sum(w))!r}")
        print(n, f"{seconds:.6f}", ";".join(problems) or "ok", flush=True)


def orders(every: int, maximum: int, step: int, extra: int, seed: int) -> list[int]:
    """1 … every, then every `step`-th order, `extra` random orders, powers of two
    with their neighbours, and `maximum` itself."""
    rng = random.Random(seed)
    chosen = set(range(1, every + 1)) | set(range(every + 1, maximum + 1, step)) | {maximum}
    chosen |= {rng.randint(every + 1, maximum) for _ in range(extra)}
    power = 1
    while power <= maximum:
        chosen |= {power - 1, power, power + 1}
        power *= 2
    return sorted(n for n in chosen if 1 <= n <= maximum)


def start_worker() -> subprocess.Popen[str]:
    env = dict(os.environ, OMP_NUM_THREADS="1")
    return subprocess.Popen(
        [sys.executable, __file__, "--worker"],
        stdin=subprocess.PIPE,
        stdout=subprocess.PIPE,
        text=True,
        env=env,
    )


def run(todo: list[int], slack: float, floor: float) -> Iterator[tuple[int, float | None, str]]:
    """Yield (n, seconds, verdict) per order; seconds is None for an order that
    was stopped after its time limit of floor + slack × (seconds per n² so far) × n²."""
    per_n2 = 1e-9
    while todo:
        proc = start_worker()
        assert proc.stdin is not None and proc.stdout is not None
        proc.stdin.write("".join(f"{n}\n" for n in todo))
        proc.stdin.close()
        selector = selectors.DefaultSelector()
        selector.register(proc.stdout, selectors.EVENT_READ)
        while todo:
            n = todo[0]
            limit = floor + slack * per_n2 * n * n
            if not selector.select(timeout=limit):
                proc.kill()  # the worker we started, stuck in order n
                proc.wait()
                todo.pop(0)
                yield n, None, f"no result after {limit:.1f} s"
                break
            line = proc.stdout.readline()
            if not line:
                proc.wait()
                todo.pop(0)
                yield n, None, f"worker died (exit status {proc.returncode})"
                break
            got, seconds, verdict = line.split(maxsplit=2)
            assert int(got) == n
            todo.pop(0)
            if n >= 200:
                per_n2 = max(per_n2, float(seconds) / (n * n))
            yield n, float(seconds), verdict.strip()
        else:
            proc.wait()
        selector.close()


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--worker", action="store_true", help=argparse.SUPPRESS)
    parser.add_argument("--every", type=int, default=2000, help="test every order up to this")
    parser.add_argument("--max", type=int, default=20000, help="largest order sampled")
    parser.add_argument("--step", type=int, default=97, help="stride of the sample above --every")
    parser.add_argument("--extra", type=int, default=60, help="random orders above --every")
    parser.add_argument("--seed", type=int, default=4)
    parser.add_argument("--slack", type=float, default=50.0, help="time limit over the n² prediction")
    parser.add_argument("--floor", type=float, default=20.0, help="seconds allowed to any order")
    args = parser.parse_args()
    if args.worker:
        worker()
        return

    todo = orders(args.every, args.max, args.step, args.extra, args.seed)
    print(f"{len(todo)} orders: every n ≤ {args.every}, then a sample up to {args.max}", file=sys.stderr)
    started = time.monotonic()
    failures: list[str] = []
    done = 0
    slowest = (0, 0.0)
    for n, seconds, verdict in run(todo, args.slack, args.floor):
        done += 1
        if seconds is None or verdict != "ok":
            failures.append(f"n = {n}: {verdict}")
            print(f"n = {n}: {verdict}", file=sys.stderr)
        elif seconds > slowest[1]:
            slowest = (n, seconds)
        if done % 200 == 0:
            print(f"{done} orders, up to n = {n}, {time.monotonic() - started:.0f} s", file=sys.stderr)
    print(
        f"roots_legendre_brute: {done} orders checked in {time.monotonic() - started:.0f} s "
        f"(slowest n = {slowest[0]}: {slowest[1]:.2f} s)."
    )
    if failures:
        print(f"{len(failures)} failed:")
        for line in failures:
            print(f"- {line}")
        sys.exit(1)
    print("Every order terminated and gave a sane rule.")


if __name__ == "__main__":
    main()
