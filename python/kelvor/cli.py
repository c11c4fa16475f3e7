"""The ``kelvor`` command: print or write rules, show single pairs, check the fast rule.

Every failure the user can cause (a bad argument, an unwritable file) ends the
program with status 2 and one line on standard error, never a traceback, and a
failed write leaves no partial file behind: output goes to a temporary file in
the target's directory that replaces the target only once it is complete.
"""

from __future__ import annotations

import argparse
import contextlib
import json
import math
import os
import re
import sys
import tempfile
from collections.abc import Callable, Iterator, Sequence
from typing import IO, Any, NoReturn

import numpy as np
from _kelvor import roots_legendre_brute

from kelvor import _ext
from kelvor._progress import Progress
from kelvor._rules import AffineMap, FloatArray, bound_of, order_of, pair, rule_slice

# Nodes produced, formatted and written at a time: memory stays bounded for any N.
SLICE = 1 << 20
FORMATS = ("table", "csv", "json", "npy")
SUFFIX_FORMATS = {".csv": "csv", ".json": "json", ".npy": "npy", ".npz": "npy"}
EPS = 2.0**-52  # spacing of doubles at 1


class UsageError(Exception):
    """A problem with what the user asked for: reported in one line, status 2."""


class OneLineParser(argparse.ArgumentParser):
    """argparse with one-line errors, and with negative bounds such as -1e-3 or -inf
    accepted as values (no option of this program looks like a number)."""

    def __init__(self, *args: Any, **kwargs: Any) -> None:
        super().__init__(*args, **kwargs)
        self._negative_number_matcher = re.compile(
            r"^-(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?$|^-(inf|infinity|nan)$", re.IGNORECASE
        )

    def error(self, message: str) -> NoReturn:
        self.exit(2, f"{self.prog}: error: {message} (see '{self.prog} --help')\n")


def positive_int(text: str) -> int:
    try:
        value = int(text)
    except ValueError:
        raise argparse.ArgumentTypeError(f"expected a whole number, got {text!r}") from None
    if value < 1:
        raise argparse.ArgumentTypeError(f"must be at least 1, got {value}")
    return value


def real(text: str) -> float:
    try:
        return float(text)
    except ValueError:
        raise argparse.ArgumentTypeError(f"expected a number, got {text!r}") from None


def build_parser() -> OneLineParser:
    parser = OneLineParser(
        prog="kelvor",
        description="Gauss–Legendre quadrature rules, exactly and fast.",
        epilog="Run 'kelvor COMMAND --help' for the options of a command.",
    )
    commands = parser.add_subparsers(dest="command", required=True, metavar="COMMAND")

    rule = commands.add_parser(
        "rule",
        help="print or write the N-point rule",
        description="Print or write the nodes (ascending) and weights of the N-point rule. "
        "Every format keeps every bit: numbers are written as the shortest decimals that read back "
        "to the same doubles, and npy is NumPy's binary format.",
    )
    rule.add_argument("n", type=positive_int, metavar="N", help="number of nodes")
    rule.add_argument(
        "--interval",
        nargs=2,
        type=real,
        metavar=("A", "B"),
        default=(-1.0, 1.0),
        help="map the rule onto [A, B] (default -1 1); A > B gives negated weights, "
        "the oriented integral from A to B",
    )
    rule.add_argument(
        "--format",
        choices=FORMATS,
        help="table (default), csv (header x,w), json ({n, interval, faithful, x, w}) or npy "
        "(a .npy array of shape (2, N): x, w = numpy.load(FILE); an .npz with arrays x and w if "
        "FILE ends in .npz); default: from the suffix of FILE, else table",
    )
    rule.add_argument("-o", "--output", metavar="FILE", help="write to FILE (atomically) instead of standard output")
    rule.add_argument("--faithful", action="store_true", help="the faithful rule instead of the fast one")

    pair_ = commands.add_parser(
        "pair",
        help="show node K of the N-point rule",
        description="Show θ, x = cos θ and the weight of node K (1 ≤ K ≤ N, K = 1 nearest x = +1) "
        "of the N-point rule on [-1, 1], as shortest round-trip decimals and as hexadecimal doubles.",
    )
    pair_.add_argument("n", type=positive_int, metavar="N", help="order of the rule")
    pair_.add_argument("k", type=positive_int, metavar="K", help="index of the node, 1 ≤ K ≤ N")
    pair_.add_argument("--faithful", action="store_true", help="the faithful rule instead of the fast one")

    check = commands.add_parser(
        "check",
        help="compare the fast rule with the Newton rule",
        description="Compare the N-point rule with the independent Newton-iteration rule "
        "(O(N²) work): the largest node difference in units of the spacing of doubles at 1 "
        "(nodes near 0 are accurate in absolute, not relative, terms), the largest relative "
        "weight difference, and how far each rule's weights sum from 2. Exit status 0 when they "
        "agree within tolerance, 1 when not.",
    )
    check.add_argument("n", type=positive_int, metavar="N", help="order of the rule (at most 2**31 - 1)")
    check.add_argument("--faithful", action="store_true", help="check the faithful rule instead of the fast one")
    return parser


# ---------------------------------------------------------------------------------------
# Output


@contextlib.contextmanager
def atomic_path(path: str) -> Iterator[str]:
    """A temporary path beside *path* that replaces it only when the block completes.

    On any failure (an exception, Ctrl-C) the temporary file is removed and an
    existing *path* is left as it was.
    """
    target = os.path.abspath(path)
    if os.path.isdir(target):
        raise OSError(f"cannot write {path!r}: it is a directory")
    try:
        fd, temporary = tempfile.mkstemp(prefix=f".{os.path.basename(target)}.", suffix=".tmp", dir=os.path.dirname(target))
    except OSError as error:
        raise OSError(f"cannot write {path!r}: {error.strerror or error}") from None
    os.close(fd)
    try:
        yield temporary
        os.chmod(temporary, file_mode(target))
        os.replace(temporary, target)
    except BaseException:
        with contextlib.suppress(OSError):
            os.unlink(temporary)
        raise


def durable(stream: IO[str] | IO[bytes]) -> None:
    stream.flush()
    os.fsync(stream.fileno())


def file_mode(target: str) -> int:
    """Keep an existing file's permissions; give a new one the usual umask-based mode."""
    try:
        return os.stat(target).st_mode & 0o7777
    except FileNotFoundError:
        umask = os.umask(0)
        os.umask(umask)
        return 0o666 & ~umask


def slices(n: int, affine: AffineMap, faithful: bool, progress: Progress, offset: int = 0) -> Iterator[tuple[FloatArray, FloatArray]]:
    """The mapped rule in consecutive slices of at most SLICE nodes."""
    for start in range(0, n, SLICE):
        stop = min(start + SLICE, n)
        yield rule_slice(n, start, stop, affine, faithful=faithful)
        progress.update(offset + stop)


def write_table(out: IO[str], n: int, affine: AffineMap, faithful: bool, progress: Progress) -> None:
    width = len(str(n))
    out.write(f"{'k':>{width}} {'x':>24} {'w':>24}\n")
    k = 0
    for x, w in slices(n, affine, faithful, progress):
        rows = []
        for xk, wk in zip(x.tolist(), w.tolist()):
            k += 1
            rows.append(f"{k:>{width}} {xk!r:>24} {wk!r:>24}\n")
        out.write("".join(rows))


def write_csv(out: IO[str], n: int, affine: AffineMap, faithful: bool, progress: Progress) -> None:
    out.write("x,w\n")
    for x, w in slices(n, affine, faithful, progress):
        out.write("".join([f"{xk!r},{wk!r}\n" for xk, wk in zip(x.tolist(), w.tolist())]))


def write_json(out: IO[str], n: int, affine: AffineMap, faithful: bool, progress: Progress, interval: tuple[float, float]) -> None:
    # Two passes (x, then w) so that no more than one slice exists at a time.
    head = json.dumps({"n": n, "interval": list(interval), "faithful": faithful})
    out.write(head[:-1])
    for column, name in enumerate(("x", "w")):
        out.write(f', "{name}": [')
        separator = ""
        for pair_of_arrays in slices(n, affine, faithful, progress, offset=column * n):
            values = pair_of_arrays[column].tolist()
            out.write(separator + ", ".join(map(repr, values)))
            separator = ", "
        out.write("]")
    out.write("}\n")


def write_npy(out: IO[bytes], n: int, affine: AffineMap, faithful: bool, progress: Progress) -> None:
    """NumPy's .npy format, one float64 array of shape (2, n): row 0 the nodes, row 1 the weights."""
    header = {"descr": np.lib.format.dtype_to_descr(np.dtype(np.float64)), "fortran_order": False, "shape": (2, n)}
    np.lib.format.write_array_header_1_0(out, header)
    for column in (0, 1):
        for pair_of_arrays in slices(n, affine, faithful, progress, offset=column * n):
            out.write(pair_of_arrays[column].astype("<f8", copy=False).tobytes())


def write_npz(out: IO[bytes], n: int, affine: AffineMap, faithful: bool) -> None:
    x, w = rule_slice(n, 0, n, affine, faithful=faithful)
    np.savez(out, x=x, w=w)


def run_rule(args: argparse.Namespace) -> int:
    n: int = args.n
    a, b = (float(v) for v in args.interval)
    affine = AffineMap.onto(bound_of(a, "A"), bound_of(b, "B"))
    fmt: str = args.format or SUFFIX_FORMATS.get(os.path.splitext(args.output or "")[1].lower(), "table")
    npz = fmt == "npy" and args.output is not None and args.output.lower().endswith(".npz")
    faithful: bool = args.faithful
    _ext.rule_slice(n, 0, min(n, 1), faithful=faithful)  # refuse an impossible order before writing anything
    passes = 2 if fmt in ("json", "npy") else 1
    progress = Progress(f"kelvor rule {n}", passes * n)

    def emit_text(out: IO[str]) -> None:
        if fmt == "json":
            write_json(out, n, affine, faithful, progress, (a, b))
        elif fmt == "csv":
            write_csv(out, n, affine, faithful, progress)
        else:
            write_table(out, n, affine, faithful, progress)

    def emit_binary(out: IO[bytes]) -> None:
        if npz:
            write_npz(out, n, affine, faithful)
        else:
            write_npy(out, n, affine, faithful, progress)

    binary = fmt == "npy"
    if args.output is not None:
        with atomic_path(args.output) as temporary:
            if binary:
                with open(temporary, "wb") as raw:
                    emit_binary(raw)
                    durable(raw)
            else:
                with open(temporary, "w", encoding="utf-8", newline="\n") as text:
                    emit_text(text)
                    durable(text)
    elif binary:
        if sys.stdout.isatty():
            raise UsageError("the npy format is binary: give -o FILE or redirect standard output")
        sys.stdout.flush()
        emit_binary(sys.stdout.buffer)
        sys.stdout.buffer.flush()
    else:
        emit_text(sys.stdout)
    progress.finish()
    return 0


def run_pair(args: argparse.Namespace) -> int:
    if args.k > args.n:
        raise UsageError(f"K must satisfy 1 <= K <= N = {args.n}, got K={args.k}")
    node = pair(args.n, args.k, faithful=args.faithful)
    print(f"pair N={args.n} K={args.k}{' (faithful)' if args.faithful else ''}")
    for name, value in (("theta", node.theta), ("x", node.x), ("weight", node.weight)):
        print(f"{name:<6} = {value!r:<24} {value.hex()}")
    return 0


def ulps_of_one(difference: float) -> float:
    return difference / EPS


def run_check(args: argparse.Namespace) -> int:
    n: int = args.n
    if n > 2**31 - 1:
        raise UsageError(f"check needs N <= 2147483647, got N={n}")
    x, w = rule_slice(n, 0, n, AffineMap.onto(-1.0, 1.0), faithful=args.faithful)
    xn, wn = roots_legendre_brute(n)
    dx = float(np.max(np.abs(x - xn)))
    dw = float(np.max(np.abs(w - wn) / np.abs(wn)))
    sum_fast, sum_newton = math.fsum(w.tolist()) - 2.0, math.fsum(wn.tolist()) - 2.0
    # The Newton rule's weights lose accuracy roughly like n²·eps (its derivative comes from
    # the recurrence); nodes agree to a few units of eps; the fast weights sum to 2 within a
    # few eps when added exactly.
    tol_x, tol_w, tol_sum = 8.0 * EPS, 8.0 * max(n, 8) ** 2 * EPS, 16.0 * EPS
    name = "faithful" if args.faithful else "fast"
    print(f"check N={n}: {name} rule against the Newton rule")
    print(f"max |Δx|           = {dx:.3g} ({ulps_of_one(dx):g} ulp of 1; tolerance {ulps_of_one(tol_x):g})")
    print(f"max |Δw|/|w|       = {dw:.3g} (tolerance {tol_w:.3g}, set by the Newton weights)")
    print(f"Σw − 2 (exact sum) = {sum_fast:.3g} {name}, {sum_newton:.3g} Newton (tolerance {tol_sum:.3g})")
    ok = dx <= tol_x and dw <= tol_w and abs(sum_fast) <= tol_sum
    verdict = "agree" if ok else "DISAGREE"
    print(f"{'OK' if ok else 'FAIL'}: the {name} and Newton rules of order {n} {verdict} within tolerance")
    return 0 if ok else 1


COMMANDS: dict[str, Callable[[argparse.Namespace], int]] = {"rule": run_rule, "pair": run_pair, "check": run_check}


def main(argv: Sequence[str] | None = None) -> int:
    parser = build_parser()
    args = parser.parse_args(argv)
    prog = f"kelvor {args.command}"
    try:
        return COMMANDS[args.command](args)
    except BrokenPipeError:  # e.g. `kelvor rule 1000000 | head`: stop quietly
        devnull = os.open(os.devnull, os.O_WRONLY)
        os.dup2(devnull, sys.stdout.fileno())
        return 1
    except (UsageError, ValueError, OSError) as error:
        print(f"{prog}: error: {one_line(error)}", file=sys.stderr)
        return 2
    except MemoryError:
        print(f"{prog}: error: not enough memory", file=sys.stderr)
        return 2
    except KeyboardInterrupt:
        print(file=sys.stderr)
        return 130


def one_line(error: BaseException) -> str:
    text = str(error) if str(error) else type(error).__name__
    return " ".join(text.split())


def entry_point() -> NoReturn:
    sys.exit(main())
