"""The correctly rounded rule against the sin+cos floor, in one run: the ratios that
matter for speed work, with the load average beside them.

    bench/.venv/bin/python bench/speed_targets.py --build bench/build [--before PYTHON] [--huge]

Each series is measured in a fresh interpreter per repetition, the repetitions of
all series (and of the `--before` interpreter, an installation of another version
of kelvor to compare against) interleaved, so that a burst of load from other work
on the machine falls on every series alike; every figure is the median over the
repetitions of the fastest of a few calls within one interpreter (on a shared
machine the fastest call is the one least disturbed by other work). The floors come
from `_kelvor_bench` in the build directory (bench/floor_kernel.hpp): one libm cos
and one libm sin per node plus two stores into preallocated arrays (`floor`), or
into freshly allocated zero-filled vectors handed to NumPy (`floor+alloc`).

Series (ns per node; `-1` / `-2` is the number of OpenMP threads):
  cr-out       kelvor._ext.rule_slice(n, 0, n, faithful=True, out=(x, w)): the correctly
               rounded rule into preallocated arrays;
  cr           kelvor.rule(n): the correctly rounded rule, whole call with allocation;
  formula      _kelvor.roots_legendre(n): the formula path, whole call;
  floor, floor+alloc as above.
"""

from __future__ import annotations

import argparse
import json
import os
import statistics
import subprocess
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent

WORKER = r"""
import json, sys, time
sys.path[:0] = {paths!r}
import numpy as np
import _kelvor
import kelvor
from kelvor import _ext
try:
    import _kelvor_bench as bench
except ImportError:
    bench = None
try:
    _ext.rule_slice(1, 0, 1, faithful=True, out=(np.empty(1), np.empty(1)))
    has_out = True
except TypeError:
    has_out = False

def timed(fn, n):
    fn()
    calls = max(1, min(200, int(2e6 // max(n, 1))))
    reps = 5 if n < 10**8 else 2
    samples = []
    for _ in range(reps):
        t0 = time.perf_counter()
        for _ in range(calls):
            fn()
        samples.append((time.perf_counter() - t0) / calls)
    return min(samples) / n * 1e9

out = {{}}
for threads in {threads!r}:
    if bench is not None:
        bench.set_threads(threads)
    else:
        import ctypes
        ctypes.CDLL("libgomp.so.1").omp_set_num_threads(threads)
    for n in {sizes!r}:
        x, w = np.empty(n), np.empty(n)
        series = {{
            "cr": lambda: kelvor.rule(n),
            "formula": lambda: _kelvor.roots_legendre(n),
        }}
        if has_out:
            series["cr-out"] = lambda: _ext.rule_slice(n, 0, n, faithful=True, out=(x, w))
        if bench is not None and {floors!r}:
            series["floor"] = lambda: bench.floor(x, w)
            series["floor+alloc"] = lambda: bench.floor_fresh(n)
        for name, fn in series.items():
            out[f"{{name}}-{{threads}}/{{n}}"] = timed(fn, n)
        del x, w
print(json.dumps(out))
"""


def run_worker(
    python: str, paths: list[str], sizes: list[int], threads: list[int], floors: bool
) -> dict[str, float]:
    code = WORKER.format(paths=paths, sizes=sizes, threads=threads, floors=floors)
    env = {**os.environ, "OMP_PROC_BIND": "false", "OMP_NUM_THREADS": str(threads[0])}
    result = subprocess.run([python, "-c", code], capture_output=True, text=True, env=env, check=True)
    return json.loads(result.stdout)  # type: ignore[no-any-return]


def load() -> str:
    return " ".join(Path("/proc/loadavg").read_text().split()[:3])


def main() -> None:
    parser = argparse.ArgumentParser(
        description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter
    )
    parser.add_argument(
        "--build", type=Path, default=HERE / "build", help="build directory with _kelvor_bench"
    )
    parser.add_argument("--before", help="python of an installation to compare against (same series)")
    parser.add_argument("--reps", type=int, default=5, help="interleaved repetitions (default 5)")
    parser.add_argument("--sizes", default="1,10,100,1000,10000,100000,1000000,10000000,100000000")
    parser.add_argument(
        "--huge", action="store_true", help="also the rule of 10^9 nodes into preallocated arrays"
    )
    parser.add_argument("--json", type=Path, help="write every figure here")
    args = parser.parse_args()
    sizes = [int(s) for s in args.sizes.split(",")]
    # Only the measuring module from the build: kelvor and _kelvor are each interpreter's own.
    paths = [str(args.build.resolve() / "bench")]
    pythons = {"after": sys.executable}
    if args.before:
        pythons["before"] = args.before
    samples: dict[str, dict[str, list[float]]] = {k: {} for k in pythons}
    loads = [load()]
    for rep in range(args.reps):
        for label, python in pythons.items():
            for threads in ([1], [2]):
                after = label == "after"
                got = run_worker(python, paths if after else [], sizes, threads, floors=after)
                for key, value in got.items():
                    samples[label].setdefault(key, []).append(value)
        loads.append(load())
        print(f"repetition {rep + 1}/{args.reps} done, load {loads[-1]}", file=sys.stderr, flush=True)
    med = {label: {k: statistics.median(v) for k, v in s.items()} for label, s in samples.items()}
    a = med["after"]

    def f(key: str, table: dict[str, float] | None = None) -> float:
        return (table or a).get(key, float("nan"))

    print(
        f"\nLoad average (1, 5, 15 min) at the start {loads[0]}, at the end {loads[-1]}; "
        f"{args.reps} interleaved repetitions; ns per node, median over the repetitions of the fastest call in each.\n"
    )
    print(
        "| n | cr-out 1 thr | ÷ floor 1 thr | cr 1 thr | cr 2 thr | 2 thr ÷ 1 thr | cr ÷ floor+alloc 1 thr"
        " | cr ÷ floor+alloc 2 thr | floor 1 thr | floor 2 thr | floor+alloc 1 thr | floor+alloc 2 thr |"
    )
    print("|---:|" + "---:|" * 11)
    for n in sizes:
        if n < 10**5:
            continue
        c1, c2 = f(f"cr-1/{n}"), f(f"cr-2/{n}")
        print(
            f"| {n:.0e} | {f(f'cr-out-1/{n}'):.2f} | {f(f'cr-out-1/{n}') / f(f'floor-1/{n}'):.2f}× | {c1:.2f} | {c2:.2f}"
            f" | {c1 / c2:.2f}× | {c1 / f(f'floor+alloc-1/{n}'):.2f}× | {c2 / f(f'floor+alloc-2/{n}'):.2f}×"
            f" | {f(f'floor-1/{n}'):.2f} | {f(f'floor-2/{n}'):.2f} | {f(f'floor+alloc-1/{n}'):.2f}"
            f" | {f(f'floor+alloc-2/{n}'):.2f} |"
        )
    if "before" in med:
        b = med["before"]
        print("\nBefore → after, whole calls (ns per node; ratio < 1 is faster):\n")
        print("| n | cr 1 thr | cr 2 thr | formula 1 thr | formula 2 thr |")
        print("|---:|---:|---:|---:|---:|")
        for n in sizes:
            cells = []
            for key in (f"cr-1/{n}", f"cr-2/{n}", f"formula-1/{n}", f"formula-2/{n}"):
                cells.append(f"{f(key, b):.2f} → {f(key):.2f} ({f(key) / f(key, b):.2f})")
            print(f"| {n:.0e} | " + " | ".join(cells) + " |")
    if args.huge:
        code = (
            f"import sys, time; sys.path[:0] = {paths!r}\nimport numpy as np\nfrom kelvor import _ext\n"
            "n = 10**9\nx, w = np.empty(n), np.empty(n)\nx.fill(0); w.fill(0)\n"
            "t = []\nfor _ in range(2):\n    t0 = time.perf_counter()\n"
            "    _ext.rule_slice(n, 0, n, faithful=True, out=(x, w))\n    t.append(time.perf_counter() - t0)\n"
            "print(min(t))"
        )
        before = load()
        seconds = float(
            subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, check=True).stdout
        )
        print(
            f"\nThe correctly rounded rule of 10^9 nodes into preallocated (mapped) arrays, 2 threads: "
            f"{seconds:.2f} s (load {before} before, {load()} after)."
        )
    if args.json:
        args.json.write_text(json.dumps({"loads": loads, "medians": med, "samples": samples}, indent=1))


if __name__ == "__main__":
    main()
