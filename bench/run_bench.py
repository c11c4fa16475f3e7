"""kelvor's benchmark suite: whole rules against the sin+cos floor and against peers.

Run through ``bash bench/run.sh`` (which builds the native parts first). Every
figure is the median of repeated timings, with min and max kept beside it in
results.json. Writes bench/results/results.md (the tables), results.json (all
samples' statistics) and timings.png (time against n, log-log); a --quick run
writes them to bench/results/quick/ instead, which git ignores.
"""

from __future__ import annotations

import argparse
import datetime
import json
import math
import os
import platform
import statistics
import subprocess
import sys
import time
from collections.abc import Callable
from dataclasses import asdict, dataclass, field
from pathlib import Path

HERE = Path(__file__).resolve().parent
RESULTS = HERE / "results"
QUICK_RESULTS = RESULTS / "quick"  # ignored by git


@dataclass
class Timing:
    """Seconds per call of one series at one n."""

    series: str
    n: int
    median: float
    min: float
    max: float
    reps: int
    calls_per_sample: int = 1
    note: str = ""


@dataclass
class Report:
    machine: dict[str, str] = field(default_factory=dict)
    timings: list[Timing] = field(default_factory=list)
    glpair_ns: dict[str, float] = field(default_factory=dict)
    gbench: list[dict[str, object]] = field(default_factory=list)
    overhead: list[dict[str, float]] = field(default_factory=list)
    memory: dict[str, float] = field(default_factory=dict)
    huge: dict[str, float | str] = field(default_factory=dict)

    def get(self, series: str, n: int) -> Timing | None:
        for t in self.timings:
            if t.series == series and t.n == n:
                return t
        return None


def time_calls(
    fn: Callable[[], object],
    *,
    budget: float = 1.0,
    min_sample: float = 2e-3,
    min_reps: int = 5,
    max_reps: int = 300,
) -> tuple[list[float], int]:
    """Per-call times of fn, batching calls so that each sample lasts at least min_sample."""
    t0 = time.perf_counter()
    fn()  # warm-up: first-call costs (page mapping, thread start) stay out of the samples
    first = time.perf_counter() - t0
    batch = max(1, int(min_sample / max(first, 1e-9)))
    if first > 0.3:
        min_reps = min(min_reps, 3)  # the largest sizes: a few samples suffice
    if first > 5.0:  # the peers' largest sizes: the warm-up call counts as a sample
        samples = [first]
        for _ in range(2):
            t0 = time.perf_counter()
            fn()
            samples.append(time.perf_counter() - t0)
        return samples, 1
    samples: list[float] = []
    start = time.perf_counter()
    while len(samples) < max_reps and (len(samples) < min_reps or time.perf_counter() - start < budget):
        t0 = time.perf_counter()
        for _ in range(batch):
            fn()
        samples.append((time.perf_counter() - t0) / batch)
    return samples, batch


def record(
    report: Report, series: str, n: int, fn: Callable[[], object], note: str = "", **kw: float
) -> Timing:
    samples, batch = time_calls(fn, **kw)
    t = Timing(series, n, statistics.median(samples), min(samples), max(samples), len(samples), batch, note)
    report.timings.append(t)
    print(
        f"  {series:<14} n={n:<11} {t.median * 1e3:12.4f} ms  ({t.median / max(n, 1) * 1e9:8.2f} ns/node,"
        f" min {t.min * 1e3:.4f}, max {t.max * 1e3:.4f}, {t.reps}x{batch})",
        flush=True,
    )
    return t


def machine_info(build: Path, bench: object) -> dict[str, str]:
    cpu = "unknown"
    for line in Path("/proc/cpuinfo").read_text().splitlines():
        if line.startswith("model name"):
            cpu = line.split(":", 1)[1].strip()
            break
    mem = Path("/proc/meminfo").read_text().splitlines()[0].split()[1]
    compiler = "unknown"
    cache = build / "CMakeCache.txt"
    if cache.exists():
        for line in cache.read_text().splitlines():
            if line.startswith("CMAKE_CXX_COMPILER:"):
                out = subprocess.run([line.split("=", 1)[1], "--version"], capture_output=True, text=True)
                compiler = out.stdout.splitlines()[0] if out.stdout else compiler
    return {
        "cpu": cpu,
        "logical cpus": str(os.cpu_count()),
        "memory": f"{int(mem) / 2**20:.1f} GiB",
        "kernel": platform.release(),
        "libc": " ".join(platform.libc_ver()),
        "compiler": compiler,
        "python": platform.python_version(),
        "SIMD lanes of the whole-rule loop": str(bench.lane_width()),  # type: ignore[attr-defined]
        "date": datetime.datetime.now().isoformat(timespec="seconds"),
        "load average at start": " ".join(f"{x:.2f}" for x in os.getloadavg()),
    }


def available_bytes() -> int:
    for line in Path("/proc/meminfo").read_text().splitlines():
        if line.startswith("MemAvailable:"):
            return int(line.split()[1]) * 1024
    return 0


def fresh_process(build: Path, code: str, threads: int | None = None) -> dict[str, float]:
    """Runs code in a new interpreter with the build on sys.path; it prints one JSON object."""
    env = dict(os.environ)
    if threads is not None:
        env["OMP_NUM_THREADS"] = str(threads)
    prologue = f"import sys, json, time, resource; sys.path.insert(0, {str(build)!r})\n"
    # (only _kelvor is needed there, which sits in the build directory itself)
    out = subprocess.run(
        [sys.executable, "-c", prologue + code], capture_output=True, text=True, env=env, check=True
    )
    return json.loads(out.stdout.strip().splitlines()[-1])


def bench_whole_rules(report: Report, sizes: list[int], kelvor: object, bench: object) -> None:
    import numpy as np

    for threads in (1, 2):
        bench.set_threads(threads)  # type: ignore[attr-defined]
        print(f"whole rules, {threads} thread(s)", flush=True)
        for n in sizes:
            record(report, f"kelvor-{threads}", n, lambda: kelvor.roots_legendre(n))  # type: ignore[attr-defined]
            buffers = np.empty(n), np.empty(n)
            bench.floor(*buffers)  # type: ignore[attr-defined]  # map the pages before timing
            record(report, f"floor-{threads}", n, lambda b=buffers: bench.floor(*b))  # type: ignore[attr-defined]
            del buffers
            record(report, f"floor+alloc-{threads}", n, lambda: bench.floor_fresh(n))  # type: ignore[attr-defined]
    bench.set_threads(bench.max_threads())  # type: ignore[attr-defined]


# Whole Gauss–Hermite and Gauss–Laguerre rules (α = 0) beside SciPy's and NumPy's: the
# series of each family, kelvor's first.
INFINITE_FAMILIES: dict[str, tuple[str, ...]] = {
    "Gauss–Hermite": ("kelvor-hermite", "scipy-hermite", "hermgauss"),
    "Gauss–Laguerre": ("kelvor-laguerre", "scipy-laguerre", "laggauss"),
}
INFINITE_SIZES = (10, 1000, 10_000)
# Whole Gauss–Hermite rules per node beside the correctly rounded Gauss–Legendre rule.
HERMITE_PER_NODE_SIZES = (1000, 10_000, 100_000, 1_000_000)


def bench_infinite_families(report: Report, sizes: tuple[int, ...], per_node_sizes: tuple[int, ...]) -> None:
    """kelvor.rule(n, kind=...) on the machine's threads against the peers' O(n²)–O(n³) solvers;
    NumPy's dense eigenvalue problem only up to n = 1000. Then kelvor's Gauss–Hermite rule alone
    at per_node_sizes, for its cost per node beside the Gauss–Legendre rule's."""
    import scipy.special
    from numpy.polynomial import hermite, laguerre

    import kelvor

    calls: dict[str, Callable[[int], object]] = {
        "kelvor-hermite": lambda n: kelvor.rule(n, kind="hermite"),
        "scipy-hermite": lambda n: scipy.special.roots_hermite(n),
        "hermgauss": lambda n: hermite.hermgauss(n),
        "kelvor-laguerre": lambda n: kelvor.rule(n, kind="laguerre"),
        "scipy-laguerre": lambda n: scipy.special.roots_laguerre(n),
        "laggauss": lambda n: laguerre.laggauss(n),
    }
    print("Gauss–Hermite and Gauss–Laguerre rules beside SciPy and NumPy", flush=True)
    for series, call in calls.items():
        for n in sizes:
            if series in ("hermgauss", "laggauss") and n > 1000:
                continue  # a dense eigenproblem, O(n³): 15 s at n = 1000 here already
            record(report, series, n, lambda call=call, n=n: call(n))
    for n in per_node_sizes:
        if report.get("kelvor-hermite", n) is None:
            record(report, "kelvor-hermite", n, lambda n=n: kelvor.rule(n, kind="hermite"))


def infinite_families_markdown(report: Report) -> list[str]:
    lines = [
        "### Gauss–Hermite and Gauss–Laguerre beside SciPy and NumPy",
        "",
        "Median seconds per whole rule from Python (Laguerre with α = 0), kelvor correctly rounded on "
        "the machine's threads; SciPy's `roots_hermite`/`roots_laguerre` and NumPy's "
        "`hermgauss`/`laggauss` (a dense eigenproblem: not run beyond n = 1000).",
        "",
        "| family | n | kelvor | SciPy | NumPy |",
        "|---|---|---|---|---|",
    ]
    for family, (ours, scipy_series, numpy_series) in INFINITE_FAMILIES.items():
        for n in INFINITE_SIZES:
            cells = []
            for series in (ours, scipy_series, numpy_series):
                t = report.get(series, n)
                cells.append("—" if t is None else human(t.median))
            lines.append(f"| {family} | {n} | {' | '.join(cells)} |")
    lines += [
        "",
        "### Gauss–Hermite per node beside Gauss–Legendre",
        "",
        'Per node of a whole rule, both correctly rounded: `kelvor.rule(n, kind="hermite")` on the '
        "machine's threads and the Gauss–Legendre rule on 2 threads (`kelvor-2`).",
        "",
        "| n | Gauss–Hermite | Gauss–Legendre | ratio |",
        "|---|---|---|---|",
    ]
    for n in HERMITE_PER_NODE_SIZES:
        hermite, legendre = report.get("kelvor-hermite", n), report.get("kelvor-2", n)
        if hermite is not None and legendre is not None:
            lines.append(
                f"| {n} | {hermite.median / n * 1e9:.1f} ns | {legendre.median / n * 1e9:.1f} ns "
                f"| {hermite.median / legendre.median:.0f}× |"
            )
    return [*lines, ""]


def bench_growing(
    report: Report,
    series: str,
    fn: Callable[[int], object],
    sizes: list[int],
    limit: float,
    growth: float = 2.0,
) -> None:
    """Times fn(n) for growing n while the next size is predicted to take at most `limit` seconds.

    The prediction extrapolates the last two sizes' times, at least as n**growth
    (the method's known growth), once calls last long enough to measure the trend.
    """
    print(series, flush=True)
    done: list[Timing] = []
    for n in sizes:
        if done:
            last = done[-1]
            exponent = growth
            if len(done) > 1 and done[-2].median > 1e-3:
                exponent = max(
                    growth, math.log(last.median / done[-2].median) / math.log(last.n / done[-2].n)
                )
            predicted = last.median * (n / last.n) ** exponent
            if predicted > limit:
                print(f"  {series}: n={n} skipped (predicted {predicted:.0f} s)")
                break
        done.append(record(report, series, n, lambda: fn(n), budget=min(limit, 3.0), min_reps=3))


def bench_pairs_python(report: Report, kelvor: object) -> None:
    import timeit

    print("GLPair from Python", flush=True)
    for n, k in ((50, 7), (1_000_000, 10), (1_000_000, 12345)):
        timer = timeit.Timer(lambda: kelvor.GLPair(n, k))  # type: ignore[attr-defined]
        loops = 200_000
        best = statistics.median(t / loops for t in timer.repeat(repeat=7, number=loops))
        report.glpair_ns[f"GLPair({n}, {k})"] = best * 1e9
        print(f"  GLPair({n}, {k}): {best * 1e9:.1f} ns per call")


def bench_pairs_cpp(report: Report, build: Path) -> None:
    exe = build / "bench" / "kelvor_bench_pairs"
    print("Google Benchmark", flush=True)
    out = subprocess.run(
        [
            str(exe),
            "--benchmark_format=json",
            "--benchmark_repetitions=5",
            "--benchmark_report_aggregates_only=true",
        ],
        capture_output=True,
        text=True,
        check=True,
    )
    for b in json.loads(out.stdout)["benchmarks"]:
        if b.get("aggregate_name") != "median":
            continue
        entry = {"name": b["run_name"], "real_time": b["real_time"], "unit": b["time_unit"]}
        if "items_per_second" in b:
            entry["ns_per_node"] = 1e9 / b["items_per_second"]
        report.gbench.append(entry)
        print(f"  {entry}")


def bench_call_overhead(report: Report, kelvor: object, bench: object) -> None:
    import timeit

    print("Python call overhead", flush=True)
    for n in (1, 10, 100):
        rows = {}
        for name, fn in (
            ("roots_legendre", lambda: kelvor.roots_legendre(n)),  # type: ignore[attr-defined]
            ("empty_rule", lambda: bench.empty_rule(n)),
        ):  # type: ignore[attr-defined]
            loops = 20_000
            rows[name] = statistics.median(t / loops for t in timeit.Timer(fn).repeat(repeat=9, number=loops))
        entry = {
            "n": n,
            "roots_legendre_ns": rows["roots_legendre"] * 1e9,
            "empty_ns": rows["empty_rule"] * 1e9,
            "ratio": rows["roots_legendre"] / rows["empty_rule"],
        }
        report.overhead.append(entry)
        print(f"  n={n}: {entry}")


def bench_memory(report: Report, build: Path, n: int) -> None:
    print(f"peak RSS of roots_legendre({n}) in a fresh process", flush=True)
    # Resident memory just before the call (not the import's high-water mark)
    # against the peak after it.
    code = (
        "import numpy, _kelvor\n_kelvor.roots_legendre(1000)  # NumPy hand-off set up, threads started\n"
        "r0 = int(open('/proc/self/statm').read().split()[1]) * resource.getpagesize() // 1024\n"
        f"x, w = _kelvor.roots_legendre({n})\nr1 = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss\n"
        "print(json.dumps({'before_kib': r0, 'after_kib': r1}))"
    )
    r = fresh_process(build, code)
    grown = (r["after_kib"] - r["before_kib"]) * 1024
    report.memory = {
        "n": n,
        "peak_rss_bytes": r["after_kib"] * 1024,
        "growth_bytes": grown,
        "output_bytes": 16 * n,
        "growth_over_output": grown / (16 * n),
    }
    print(f"  {report.memory}")


def bench_huge(report: Report, build: Path, n: int) -> None:
    need = 16 * n
    avail = available_bytes()
    print(f"roots_legendre({n}): {need / 1e9:.0f} GB of output, {avail / 1e9:.1f} GB available", flush=True)
    if avail < need * 1.1:
        report.huge = {"n": n, "skipped": f"only {avail / 1e9:.1f} GB available"}
        print("  skipped")
        return
    # Twice in one process: the first call maps memory that the machine may
    # have to provide afresh (in a virtual machine, from the host); the second,
    # right after the first result is released, mostly finds it ready.
    code = (
        f"import numpy, _kelvor\nt0 = time.perf_counter()\nx, w = _kelvor.roots_legendre({n})\n"
        "t1 = time.perf_counter() - t0\ndel x, w\nt0 = time.perf_counter()\n"
        f"x, w = _kelvor.roots_legendre({n})\nt2 = time.perf_counter() - t0\n"
        "print(json.dumps({'seconds': t1, 'seconds_again': t2, "
        "'peak_rss_bytes': resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024}))"
    )
    r = fresh_process(build, code)
    report.huge = {
        "n": n,
        "seconds": r["seconds"],
        "seconds_again": r["seconds_again"],
        "peak_rss_bytes": r["peak_rss_bytes"],
    }
    print(f"  {report.huge}")


def ns(t: Timing | None) -> str:
    return "" if t is None else f"{t.median / t.n * 1e9:.2f}"


def ratio(a: Timing | None, b: Timing | None, fmt: str = "{:.2f}×") -> str:
    return "" if a is None or b is None else fmt.format(a.median / b.median)


def human(seconds: float) -> str:
    for unit, scale in (("s", 1.0), ("ms", 1e-3), ("µs", 1e-6)):
        if seconds >= scale:
            return f"{seconds / scale:.3g} {unit}"
    return f"{seconds * 1e9:.3g} ns"


def markdown(report: Report, sizes: list[int]) -> str:
    m = report.machine
    lines = [
        "## Benchmark results",
        "",
        f"Measured {m['date']} on {m['cpu']} ({m['logical cpus']} logical CPUs, {m['memory']}), "
        f"Linux {m['kernel']}, {m['libc']}, {m['compiler']}, CPython {m['python']}; "
        f"the whole-rule loop ran with {m['SIMD lanes of the whole-rule loop']}-lane SIMD. "
        f"Load average {m['load average at start']} at the start and {m['load average at end']} at the end "
        "(1, 5, 15 min; other work shared the machine when these are well above 0).",
        "",
        "Time per node, median of repeated calls (min and max in results.json). `kelvor` is "
        "`_kelvor.roots_legendre(n)` from Python, allocation and hand-off to NumPy included; `floor` is one "
        "libm `cos` and one libm `sin` per node plus two stores into preallocated arrays; `floor+alloc` the "
        "same into freshly allocated, zero-filled vectors, the memory path of `roots_legendre`. Ratios below "
        "1 beat the floor. Speed-ups compare the whole call with 2 threads against each peer at the same n.",
        "",
        "| n | kelvor 1 thr ns/node | ÷ floor 1 thr | kelvor 2 thr ns/node | ÷ floor 2 thr | 2 thr vs 1 thr "
        "| floor 1 thr | floor 2 thr | floor+alloc 2 thr | × faster than brute | × than scipy | × than leggauss |",
        "|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|",
    ]
    for n in sizes:
        k1, k2 = report.get("kelvor-1", n), report.get("kelvor-2", n)
        f1, f2 = report.get("floor-1", n), report.get("floor-2", n)
        fa2 = report.get("floor+alloc-2", n)
        lines.append(
            " | ".join(
                [
                    f"| 10^{round(math.log10(n))}",
                    ns(k1),
                    ratio(k1, f1),
                    ns(k2),
                    ratio(k2, f2),
                    ratio(k1, k2),
                    ns(f1),
                    ns(f2),
                    ns(fa2),
                    ratio(report.get("brute", n), k2, "{:.3g}"),
                    ratio(report.get("scipy", n), k2, "{:.3g}"),
                    ratio(report.get("leggauss", n), k2, "{:.3g}"),
                ]
            )
            + " |"
        )
    lines += [
        "",
        "Whole calls, median [min – max]:",
        "",
        "| series | " + " | ".join(f"10^{round(math.log10(n))}" for n in sizes) + " |",
        "|---|" + "---:|" * len(sizes),
    ]
    for series in (
        "kelvor-1",
        "kelvor-2",
        "floor-1",
        "floor-2",
        "floor+alloc-1",
        "floor+alloc-2",
        "brute",
        "scipy",
        "leggauss",
    ):
        cells = []
        for n in sizes:
            t = report.get(series, n)
            cells.append("" if t is None else f"{human(t.median)} [{human(t.min)} – {human(t.max)}]")
        lines.append(f"| {series} | " + " | ".join(cells) + " |")
    lines.append("")
    if report.glpair_ns:
        lines += [
            "Single pairs, per call: "
            + "; ".join(f"`{k}` {v:.0f} ns from Python" for k, v in report.glpair_ns.items())
            + "; from C++ (Google Benchmark): "
            + "; ".join(
                f"`{g['name']}` {g['real_time']:.1f} {g['unit']}"
                for g in report.gbench
                if str(g["name"]).startswith("BM_GLPair")
            )
            + ".",
            "",
        ]
    loops = [g for g in report.gbench if "ns_per_node" in g]
    if loops:
        lines += [
            "Loops alone in preallocated buffers (C++, n = 10^6, no allocation): "
            + "; ".join(f"`{g['name']}` {g['ns_per_node']:.2f} ns/node" for g in loops)
            + ".",
            "",
        ]
    if report.overhead:
        lines += [
            "Python call overhead: "
            + "; ".join(
                f"n = {o['n']:.0f}: roots_legendre {o['roots_legendre_ns']:.0f} ns against {o['empty_ns']:.0f} ns for an "
                f"empty pybind11 call returning two arrays ({o['ratio']:.2f}×)"
                for o in report.overhead
            )
            + ".",
            "",
        ]
    if report.memory:
        mem = report.memory
        lines += [
            f"Peak resident memory of `roots_legendre({mem['n']:.0f})` in a fresh process: "
            f"{mem['peak_rss_bytes'] / 1e9:.3f} GB, of which {mem['growth_bytes'] / 1e9:.3f} GB for the call "
            f"= {mem['growth_over_output']:.3f} × the 16·n = {mem['output_bytes'] / 1e9:.3f} GB of output.",
            "",
        ]
    if report.huge:
        h = report.huge
        if "seconds" in h:
            lines += [
                f"`roots_legendre({h['n']})` from Python, 2 threads: {h['seconds']:.2f} s as the first call of a "
                f"fresh process, {h['seconds_again']:.2f} s when called again right after; peak resident "
                f"memory {float(h['peak_rss_bytes']) / 1e9:.2f} GB.",
                "",
            ]
        else:
            lines += [f"`roots_legendre({h['n']})`: {h['skipped']}.", ""]
    if any(t.series == "kelvor-hermite" for t in report.timings):
        lines += infinite_families_markdown(report)
    return "\n".join(lines)


def plot(report: Report, path: Path) -> None:
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    fig, ax = plt.subplots(figsize=(8, 5.5))
    styles = {
        "kelvor-1": "o-",
        "kelvor-2": "o-",
        "floor-1": "--",
        "floor-2": "--",
        "floor+alloc-2": ":",
        "brute": "s-",
        "scipy": "^-",
        "leggauss": "v-",
    }
    for series, style in styles.items():
        pts = sorted((t.n, t.median) for t in report.timings if t.series == series)
        if pts:
            ax.loglog(*zip(*pts), style, label=series, markersize=4)
    ax.set_xlabel("order n")
    ax.set_ylabel("seconds per call (median)")
    ax.set_title(f"Gauss–Legendre rules on {report.machine['cpu']}", fontsize=9)
    ax.grid(True, which="both", alpha=0.3)
    ax.legend(fontsize=8)
    fig.tight_layout()
    fig.savefig(path, dpi=120)


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument(
        "--build", type=Path, required=True, help="build directory with _kelvor and _kelvor_bench"
    )
    parser.add_argument("--quick", action="store_true", help="small sizes only")
    parser.add_argument("--no-huge", action="store_true", help="skip roots_legendre(10**9)")
    parser.add_argument(
        "--rules-only",
        action="store_true",
        help="only whole rules and the floor (e.g. to compare another build of _kelvor)",
    )
    parser.add_argument(
        "--results",
        type=Path,
        help=f"where to write the results (default: {RESULTS.relative_to(HERE.parent)}, "
        f"or {QUICK_RESULTS.relative_to(HERE.parent)} with --quick)",
    )
    args = parser.parse_args()
    build = args.build.resolve()
    sys.path[:0] = [str(build), str(build / "bench")]
    import _kelvor_bench
    import scipy.special
    from numpy.polynomial import legendre

    import _kelvor

    top = 5 if args.quick else 8
    sizes = [10**e for e in range(1, top + 1)]
    report = Report(machine=machine_info(build, _kelvor_bench))
    print(report.machine, flush=True)

    bench_whole_rules(report, sizes, _kelvor, _kelvor_bench)
    if not args.rules_only:
        peers = sizes[: 4 if args.quick else len(sizes)]
        limit = 1.0 if args.quick else 30.0
        bench_growing(report, "brute", lambda n: _kelvor.roots_legendre_brute(n), peers, min(limit, 5.0))
        bench_growing(report, "scipy", lambda n: scipy.special.roots_legendre(n), peers, limit)
        # dense symmetric eigenvalues: n³
        bench_growing(report, "leggauss", lambda n: legendre.leggauss(n), peers, limit, growth=3.0)
        bench_pairs_python(report, _kelvor)
        bench_pairs_cpp(report, build)
        bench_call_overhead(report, _kelvor, _kelvor_bench)
        bench_infinite_families(
            report,
            INFINITE_SIZES[:2] if args.quick else INFINITE_SIZES,
            HERMITE_PER_NODE_SIZES[:2] if args.quick else HERMITE_PER_NODE_SIZES,
        )
        bench_memory(report, build, 10**6 if args.quick else 10**8)
        if not args.quick and not args.no_huge:
            bench_huge(report, build, 10**9)
    report.machine["load average at end"] = " ".join(f"{x:.2f}" for x in os.getloadavg())

    # A quick run never replaces the committed results of a full one.
    out = args.results or (QUICK_RESULTS if args.quick else RESULTS)
    out.mkdir(parents=True, exist_ok=True)
    text = markdown(report, sizes)
    (out / "results.md").write_text(text + "\n")
    (out / "results.json").write_text(json.dumps(asdict(report), indent=1) + "\n")
    plot(report, out / "timings.png")
    print()
    print(text)


if __name__ == "__main__":
    main()
