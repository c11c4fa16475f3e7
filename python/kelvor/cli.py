"""The ``kelvor`` command: print or write rules, show single pairs, check a rule.

Every failure the user can cause (a bad argument, an unwritable file, a full disk)
ends the program with status 2 and one line on standard error, never a traceback.
Ctrl-C, SIGTERM and SIGHUP end it with status 128 + the signal's number (130 for
Ctrl-C) and at most one line; a closed pipe on the output ends it quietly with 141,
as for any command killed by SIGPIPE. Files are written atomically: output goes to a
temporary file beside the target that replaces it only once complete, so no failure
or signal leaves a partial file or touches an existing one. The replacement keeps the
old file's permissions (never its set-id bits) and, where permitted, its owner and group;
other hard links keep the old file. Symbolic links are followed only where the kernel
would, and a file that cannot fit on its disk is refused before it is started. Devices
and FIFOs are written directly, never replaced.
"""

from __future__ import annotations

import argparse
import contextlib
import fcntl
import io
import json
import math
import os
import re
import signal
import stat
import struct
import sys
import tempfile
import threading
import zipfile
import zlib
from argparse import SUPPRESS
from collections.abc import Callable, Iterator, Sequence
from dataclasses import dataclass
from types import FrameType
from typing import IO, TYPE_CHECKING, Any, NoReturn

import numpy as np

from _kelvor import roots_legendre_brute
from kelvor import _ext
from kelvor._integrate import LostWeights
from kelvor._progress import Progress, discard_buffered
from kelvor._request import (
    FAMILIES,
    KINDS,
    MAP_KEYWORDS,
    WEIGHT_FORMS,
    AffineMap,
    FloatArray,
    LocationScale,
    NoFormulaPath,
    Request,
    rule_slice,
)
from kelvor._rules import pair

if TYPE_CHECKING:
    from _typeshed import SupportsWrite

# Nodes produced, formatted and written at a time: memory stays bounded for any N, and
# no single step (computing a slice, or formatting one into text) takes long enough to
# delay Ctrl-C noticeably.
SLICE = 1 << 16
FORMATS = ("table", "csv", "json", "npy")
SUFFIX_FORMATS = {".csv": "csv", ".json": "json", ".npy": "npy", ".npz": "npy"}
EPS = 2.0**-52  # spacing of doubles at 1
# Signals that end a run early; the temporary file is removed on each of them.
ENDING_SIGNALS = (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)
BROKEN_PIPE_STATUS = 128 + signal.SIGPIPE
TEMPORARY_SUFFIX = ".tmp"
RANDOM_PART = 8  # characters tempfile adds to make a name unique


class UsageError(Exception):
    """A problem with what the user asked for, or with writing its output: one line, status 2."""


class Terminated(BaseException):
    """Raised in the main thread by SIGTERM or SIGHUP, as KeyboardInterrupt is by SIGINT."""

    def __init__(self, signum: int) -> None:
        super().__init__(signal.Signals(signum).name)
        self.signum = signum


class OneLineParser(argparse.ArgumentParser):
    """argparse with one-line errors, and with negative bounds such as -1e-3 or -inf
    accepted as values (no option of this program looks like a number)."""

    def __init__(self, *args: Any, **kwargs: Any) -> None:
        super().__init__(*args, **kwargs)
        self._negative_number_matcher = re.compile(
            r"^-(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?$|^-(inf|infinity|nan)$"
            r"|^-0x([0-9a-f]+\.?[0-9a-f]*|\.[0-9a-f]+)(p[-+]?\d+)?$",
            re.IGNORECASE,
        )

    def _print_message(self, message: str, file: SupportsWrite[str] | None = None) -> None:
        # argparse ignores a failed write; help that cannot be written (a full disk,
        # /dev/full) is a failure here, reported with status 2. A standard stream the
        # program was started without is None: nothing is written there.
        stream = file if file is not None else sys.stderr
        if message and stream is not None:
            stream.write(message)
            if hasattr(stream, "flush"):
                stream.flush()

    def error(self, message: str) -> NoReturn:
        self.exit(2, f"{self.prog}: error: {message} (see '{self.prog} --help')\n")


def positive_int(text: str) -> int:
    """A whole number written in the ASCII digits 0-9 only (no sign, separators, spaces
    or other scripts' digits), at least 1."""
    digits = text.removeprefix("-")
    if not re.fullmatch(r"[0-9]+", digits):
        shown = text if len(text) <= 40 else text[:37] + "..."
        raise argparse.ArgumentTypeError(f"expected a whole number in the digits 0-9, got {shown!r}")
    if text.startswith("-"):
        raise argparse.ArgumentTypeError(f"must be at least 1, got {text}")
    digits = digits.lstrip("0") or "0"
    if len(digits) > 40:  # far beyond any order; int() would refuse past 4300 digits anyway
        raise argparse.ArgumentTypeError(f"{digits[:20]}... ({len(digits)} digits) is too large")
    value = int(digits)
    if value < 1:
        raise argparse.ArgumentTypeError(f"must be at least 1, got {value}")
    return value


def real(text: str) -> float:
    """A decimal number, or a hexadecimal double as 'kelvor pair' prints them (0x1.8p-3)."""
    try:
        return float(text)
    except ValueError:
        pass
    try:
        return float.fromhex(text.strip())
    except (ValueError, OverflowError):
        raise argparse.ArgumentTypeError(
            f"expected a number (decimal or hexadecimal such as 0x1.8p-3), got {text!r}"
        ) from None


def kind_help() -> str:
    """--kind's help, from the registry: each family's title, its fixed ends and least order,
    and which ones have no --formula rule."""
    ends = {(True, True): "both ends are nodes", (True, False): "the lower end is a node"}
    ends[False, True] = "the upper end is a node"
    described = []
    for index, family in enumerate(FAMILIES):
        notes = [family.title, "the default" if index == 0 else ""]
        notes += [ends.get((family.fixed_lower, family.fixed_upper), "")]
        notes += [f"N ≥ {family.min_order}" if family.min_order > 1 else ""]
        described.append(f"{family.name} ({', '.join(note for note in notes if note)})")
    rounded_only = [family.name for family in FAMILIES if not family.formula_path]
    return (
        f"the rule: {', '.join(described)}; {', '.join(rounded_only)}: always correctly rounded (no --formula)"
        if rounded_only
        else f"the rule: {', '.join(described)}"
    )


def add_kind_option(command: argparse.ArgumentParser, placed: bool = False) -> None:
    """--kind, and an option for each parameter a family of the registry has (--alpha for
    α); with *placed*, --loc and --scale when a family lives on the half-line or the real line.
    Each is passed on only when given, and checked against the family's row."""
    command.add_argument("--kind", choices=KINDS, default=KINDS[0], help=kind_help())
    for name in dict.fromkeys(p.name for family in FAMILIES for p in family.parameters):
        having = ", ".join(f.name for f in FAMILIES if any(p.name == name for p in f.parameters))
        command.add_argument(
            f"--{name}",
            type=real,
            default=SUPPRESS,
            dest=f"parameter_{name}",
            help=f"the parameter {name} of {having}",
        )
    if placed and any(not family.finite for family in FAMILIES):
        for name in MAP_KEYWORDS:
            command.add_argument(
                f"--{name}",
                type=real,
                default=SUPPRESS,
                dest=f"parameter_{name}",
                help=f"{name} of the rules on the half-line or the real line (instead of --interval)",
            )


def add_weights_option(command: argparse.ArgumentParser) -> None:
    """--weights: the form of the weights, for the families that have more than w."""
    with_log = ", ".join(f.name for f in FAMILIES if f.log_weights)
    with_scaled = ", ".join(f.name for f in FAMILIES if f.scaled_weight)
    command.add_argument(
        "--weights",
        choices=WEIGHT_FORMS,
        default="plain",
        help=f"the weights w (plain, the default), ln w (log) or w divided by the weight function's "
        f"exponential factor (scaled, e.g. w·e^(x²)); log for {with_log}; scaled for {with_scaled}",
    )


def keywords_of(args: argparse.Namespace) -> dict[str, float]:
    """The family's parameters (and loc, scale) given on the command line, by name."""
    return {
        name.removeprefix("parameter_"): value
        for name, value in vars(args).items()
        if name.startswith("parameter_")
    }


def add_method_options(command: argparse.ArgumentParser, what: str) -> None:
    method = command.add_mutually_exclusive_group()
    method.add_argument(
        "--formula",
        action="store_true",
        help=f"{what} by the closed-form asymptotic formula (within a few ulp) instead of the correctly "
        "rounded rule",
    )
    method.add_argument("--faithful", action="store_true", help="the correctly rounded rule (the default)")


def titles() -> str:
    """'Gauss–Legendre, Gauss–Lobatto and Gauss–Radau': every family's title once."""
    unique = list(dict.fromkeys(family.title for family in FAMILIES))
    return ", ".join(unique[:-1]) + (" and " if len(unique) > 1 else "") + unique[-1]


def build_parser() -> OneLineParser:
    parser = OneLineParser(
        prog="kelvor",
        description=f"Gauss quadrature rules, correctly rounded and fast: {titles()} (--kind). Node k = 1 is "
        "the node nearest x = +1 in every command.",
        epilog="Run 'kelvor COMMAND --help' for the options of a command.",
    )
    commands = parser.add_subparsers(dest="command", required=True, metavar="COMMAND")

    rule = commands.add_parser(
        "rule",
        help="print or write the N-point rule",
        description="Print or write the nodes (ascending) and weights of the N-point rule, correctly "
        "rounded unless --formula is given. The table's k column numbers the nodes as 'kelvor pair' "
        "does, k = 1 nearest x = +1, so its rows read k = N, ..., 2, 1 from the top. Every format "
        "keeps every bit: numbers are written as the shortest decimals that read back to the same "
        "doubles, and npy is NumPy's binary format.",
    )
    rule.add_argument("n", type=positive_int, metavar="N", help="number of nodes")
    rule.add_argument(
        "--interval",
        nargs=2,
        type=real,
        metavar=("A", "B"),
        default=(-1.0, 1.0),
        help="map the rule onto [A, B] (default -1 1), each a decimal or a hexadecimal double as "
        "'kelvor pair' prints them (0x1.8p-3); A > B gives negated weights, the oriented integral "
        "from A to B",
    )
    rule.add_argument(
        "--format",
        choices=FORMATS,
        help="table (default), csv (header x,w), json ({n, interval (or loc, scale), faithful, kind, x, w}) or npy "
        "(a .npy array of shape (2, N): x, w = numpy.load(FILE); an .npz with arrays x and w if "
        "FILE ends in .npz); default: from the suffix of FILE, else table",
    )
    rule.add_argument(
        "-o",
        "--output",
        metavar="FILE",
        help="write to FILE instead of standard output: a regular file (or a symbolic link's target) "
        "is replaced atomically once complete, a device or FIFO is written directly",
    )
    add_method_options(rule, "compute the rule")
    add_kind_option(rule, placed=True)
    add_weights_option(rule)

    pair_ = commands.add_parser(
        "pair",
        help="show node K of the N-point rule",
        description="Show θ, x = cos θ and the weight of node K (1 ≤ K ≤ N, K = 1 nearest x = +1) "
        "of the N-point rule on [-1, 1], as shortest round-trip decimals and as hexadecimal doubles.",
    )
    pair_.add_argument("n", type=positive_int, metavar="N", help="order of the rule")
    pair_.add_argument("k", type=positive_int, metavar="K", help="index of the node, 1 ≤ K ≤ N")
    add_method_options(pair_, "compute the node")
    add_kind_option(pair_)
    add_weights_option(pair_)

    check = commands.add_parser(
        "check",
        help="compare the rule with the Newton rule",
        description="Compare the N-point rule with the independent Newton-iteration rule "
        "(O(N²) work): the largest node difference in units of the spacing of doubles at 1 "
        "(nodes near 0 are accurate in absolute, not relative, terms), the largest relative "
        "weight difference, and how far the rule's weights sum from 2, each with its tolerance. "
        "Exit status 0 when every one is within its tolerance, 1 when not.",
    )
    check.add_argument("n", type=positive_int, metavar="N", help="order of the rule (at most 2**31 - 1)")
    add_method_options(check, "check the rule")
    add_kind_option(check)
    return parser


def method_name(faithful: bool) -> str:
    return "correctly rounded" if faithful else "formula"


# ---------------------------------------------------------------------------------------
# Signals


@dataclass
class Holding:
    """Ending signals that arrived while they were held (see hold_signals)."""

    depth: int = 0
    pending: int | None = None


HOLDING = Holding()


def end_the_run(signum: int) -> NoReturn:
    if signum == signal.SIGINT:
        raise KeyboardInterrupt
    raise Terminated(signum)


def on_ending_signal(signum: int, frame: FrameType | None) -> None:
    if HOLDING.depth:
        HOLDING.pending = HOLDING.pending or signum
        return
    end_the_run(signum)


@contextlib.contextmanager
def signals_end_the_run() -> Iterator[None]:
    """Turn SIGINT, SIGTERM and SIGHUP into exceptions in the main thread while the block runs.

    An exception unwinds the program like any error, so temporary files are removed and
    the status reflects the signal. A signal the program was started with ignored (as
    under nohup) stays ignored. Outside the main thread nothing changes.
    """
    if threading.current_thread() is not threading.main_thread():
        yield
        return
    previous: dict[int, Any] = {}
    for signum in ENDING_SIGNALS:
        handler = signal.getsignal(signum)
        if handler not in (signal.SIG_IGN, None):
            previous[signum] = handler
            signal.signal(signum, on_ending_signal)
    try:
        yield
    finally:
        for ending, handler in previous.items():
            signal.signal(ending, handler)


def hold_signals() -> Callable[[], None]:
    """Hold back the ending signals until the returned function is called, which then
    raises for one that arrived meanwhile. (Held in Python, not by a signal mask: any
    thread may receive a process's signal, but its Python handler runs in the main thread.)"""
    HOLDING.depth += 1
    released = False

    def release() -> None:
        nonlocal released
        if released:
            return
        released = True
        HOLDING.depth -= 1
        if HOLDING.depth == 0 and HOLDING.pending is not None:
            signum, HOLDING.pending = HOLDING.pending, None
            end_the_run(signum)

    return release


@contextlib.contextmanager
def signals_held() -> Iterator[None]:
    """Hold back the ending signals while the block runs (a few calls that must not be cut short)."""
    release = hold_signals()
    try:
        yield
    finally:
        release()


def interruptibly(function: Callable[[], None]) -> None:
    """Run *function* (a system call that signals do not interrupt, such as fsync of a
    large file) in a helper thread, waiting in short steps so a signal still ends the run."""
    failures: list[BaseException] = []

    def run() -> None:
        try:
            function()
        except BaseException as error:  # handed to the waiting thread
            failures.append(error)

    helper = threading.Thread(target=run, name="kelvor-sync", daemon=True)
    helper.start()
    while helper.is_alive():
        helper.join(0.02)
    if failures:
        raise failures[0]


# ---------------------------------------------------------------------------------------
# Output


def write_error(name: str, error: OSError) -> UsageError:
    return UsageError(f"cannot write {name}: {error.strerror or one_line(error)}")


def temporary_stem(directory: str, name: str) -> str:
    """*name* shortened (if need be) so that '.{stem}.XXXXXXXX.tmp' fits the directory's name length limit."""
    try:
        name_max = os.pathconf(directory, "PC_NAME_MAX")
    except (OSError, ValueError):
        name_max = 255
    budget = name_max - len(f"..{TEMPORARY_SUFFIX}") - RANDOM_PART
    stem = name
    while len(os.fsencode(stem)) > budget:
        stem = stem[:-1]
    return stem


SET_ID_BITS = stat.S_ISUID | stat.S_ISGID


def take_over_file(fd: int, target: str) -> None:
    """Give the replacement (open as *fd*) what the file it replaces had: its owner and group
    where this process may set them (root may; anyone may keep a group they belong to), and
    its permissions without the set-user-ID and set-group-ID bits, which a rule never needs.
    A new file gets the usual umask-based mode."""
    try:
        old = os.stat(target)
    except FileNotFoundError:
        umask = os.umask(0)
        os.umask(umask)
        os.fchmod(fd, 0o666 & ~umask)
        return
    mine = os.fstat(fd)
    for owner, group in ((old.st_uid, old.st_gid), (-1, old.st_gid)):
        if (owner in (-1, mine.st_uid)) and group == mine.st_gid:
            break
        try:
            os.fchown(fd, owner, group)
            break
        except PermissionError:
            continue
    os.fchmod(fd, old.st_mode & 0o7777 & ~SET_ID_BITS)


def open_stream(fd: int, binary: bool) -> IO[Any]:
    if binary:
        return open(fd, "wb")
    return open(fd, "w", encoding="utf-8", newline="\n")


@contextlib.contextmanager
def atomic_file(target: str, shown: str, binary: bool) -> Iterator[IO[Any]]:
    """A temporary file beside *target* that replaces it only when the block completes.

    On any failure (an exception, a signal) the temporary file is removed and an
    existing *target* is left as it was. *target* must not be a symbolic link.
    """
    directory, name = os.path.split(target)
    # No signal may end the run between creating the file and being ready to remove it.
    release = hold_signals()
    try:
        fd, temporary = tempfile.mkstemp(
            prefix=f".{temporary_stem(directory, name)}.", suffix=TEMPORARY_SUFFIX, dir=directory
        )
    except OSError as error:
        release()
        raise write_error(shown, error) from None
    try:
        with open_stream(fd, binary) as stream:
            release()  # a signal held until now is raised here, inside the cleanup's reach
            yield stream
            stream.flush()
            take_over_file(stream.fileno(), target)
            interruptibly(lambda: os.fsync(stream.fileno()))
        os.replace(temporary, target)
    except BaseException:
        with signals_held(), contextlib.suppress(OSError):
            os.unlink(temporary)
        raise
    finally:
        release()


@contextlib.contextmanager
def direct_file(path: str, binary: bool) -> Iterator[IO[Any]]:
    """A device or FIFO opened for writing as it is (opening a FIFO waits for a reader)."""
    fd = os.open(path, os.O_WRONLY | os.O_NOCTTY | os.O_CLOEXEC)
    stream = open_stream(fd, binary)
    try:
        yield stream
        stream.flush()
    except BaseException:
        discard_buffered(stream)
        raise
    finally:
        with contextlib.suppress(OSError):
            stream.close()


MAX_LINKS = 40  # symbolic links followed in one path, as the kernel allows


def check_link_may_be_followed(link: str, link_status: os.stat_result, shown: str) -> None:
    """Refuse a symbolic link the kernel would not follow for this process under
    fs.protected_symlinks (the default on common distributions): one in a sticky,
    world-writable directory such as /tmp, owned neither by the caller nor by the
    directory's owner. Resolving it here and renaming onto its target would go around that
    protection (another user's link could aim a privileged run at any file)."""
    if link_status.st_uid == os.geteuid():
        return
    directory = os.stat(os.path.dirname(link) or ".")
    sticky_and_open = stat.S_ISVTX | stat.S_IWOTH
    if directory.st_mode & sticky_and_open != sticky_and_open or directory.st_uid == link_status.st_uid:
        return
    raise UsageError(
        f"cannot write {shown}: {link!r} is a symbolic link owned by another user (uid "
        f"{link_status.st_uid}) in a sticky, world-writable directory; not following it"
    )


def resolved_path(path: str, shown: str) -> str:
    """*path* with every symbolic link resolved, as os.path.realpath does, following each
    only where the kernel itself would (check_link_may_be_followed)."""
    resolved = "/" if path.startswith("/") else os.getcwd()
    pending = path.split("/")[::-1]
    links = 0
    while pending:
        part = pending.pop()
        if part in ("", "."):
            continue
        if part == "..":
            resolved = os.path.dirname(resolved)
            continue
        candidate = os.path.join(resolved, part)
        try:
            status = os.lstat(candidate)
        except OSError:  # a new name (or one that opening will report): taken as it is
            resolved = candidate
            continue
        if not stat.S_ISLNK(status.st_mode):
            resolved = candidate
            continue
        links += 1
        if links > MAX_LINKS:
            raise UsageError(f"cannot write {shown}: too many levels of symbolic links")
        check_link_may_be_followed(candidate, status, shown)
        target = os.readlink(candidate)
        if target.startswith("/"):
            resolved = "/"
        pending.extend(target.split("/")[::-1])
    return resolved


def free_bytes(directory: str) -> int:
    """Bytes a new file may still take on *directory*'s file system (root may use the reserve)."""
    space = os.statvfs(directory)
    return (space.f_bfree if os.geteuid() == 0 else space.f_bavail) * space.f_frsize


def in_units(size: int) -> str:
    """1536 → '1.5 KiB': a size as people read it."""
    value, unit = float(size), "bytes"
    for bigger in ("KiB", "MiB", "GiB", "TiB", "PiB", "EiB", "ZiB", "YiB"):
        if value < 1024:
            break
        value, unit = value / 1024, bigger
    return f"{size} bytes" if unit == "bytes" else f"{value:.1f} {unit}"


def check_space(target: str, size: int, shown: str) -> None:
    """Refuse up front a file that cannot fit: *size* (what it will take at least) beyond
    the free space of the file system it goes to. The old file stays until the new one is
    complete, so its space does not count as free."""
    try:
        free = free_bytes(os.path.dirname(target) or ".")
    except OSError:  # nothing to measure (a missing directory): opening will say what is wrong
        return
    if size > free:
        raise UsageError(
            f"cannot write {shown}: it takes {in_units(size)} ({size} bytes), more than the "
            f"{in_units(free)} free on its file system"
        )


@contextlib.contextmanager
def output_file(path: str, binary: bool, size: int = 0) -> Iterator[IO[Any]]:
    """What ``-o path`` names, opened for writing; *size* is the least it will take.

    A regular file, a new name, or a symbolic link to either: the file the name
    resolves to is replaced atomically (a link stays a link; see atomic_file), after
    checking that *size* bytes fit. Links are followed only where the kernel would follow
    them (check_link_may_be_followed). A device or a FIFO is written directly. A
    directory is refused.
    """
    shown = repr(path)
    if os.path.basename(path) in ("", ".", ".."):  # '', 'dir/', '.': a directory, existing or not
        raise UsageError(f"cannot write {shown}: not a file name")
    try:
        target = resolved_path(path, shown)
        status: os.stat_result | None = os.stat(target)
    except FileNotFoundError:
        status = None
    except OSError as error:
        raise write_error(shown, error) from None
    if status is not None and stat.S_ISDIR(status.st_mode):
        raise UsageError(f"cannot write {shown}: it is a directory")
    try:
        if status is None or stat.S_ISREG(status.st_mode):
            check_space(target, size, shown)
            with atomic_file(target, shown, binary) as stream:
                yield stream
        else:
            with direct_file(path, binary) as stream:
                yield stream
    except BrokenPipeError:
        raise
    except OSError as error:
        raise write_error(shown, error) from None


@contextlib.contextmanager
def standard_output(binary: bool) -> Iterator[IO[Any]]:
    if sys.stdout is None:  # started with it closed
        raise UsageError("cannot write to standard output: it is closed")
    stream: IO[Any] = sys.stdout.buffer if binary else sys.stdout
    try:
        if binary:
            sys.stdout.flush()
        yield stream
        stream.flush()
    except BrokenPipeError:
        raise
    except OSError as error:
        raise write_error("to standard output", error) from None


# ---------------------------------------------------------------------------------------
# Rules


@dataclass(frozen=True)
class Job:
    """The rule to write: the request, and the interval as the command line gave it."""

    request: Request
    interval: tuple[float, float]

    @property
    def n(self) -> int:
        return self.request.n

    def slices(self, progress: Progress, offset: int = 0) -> Iterator[tuple[int, FloatArray, FloatArray]]:
        """The mapped rule in consecutive slices of at most SLICE nodes, with their first position.

        Every slice is written into the same two arrays (``out=``), so the run allocates
        nothing per slice: a slice is valid until the next one is asked for."""
        size = min(SLICE, self.n)
        nodes, weights = np.empty(size), np.empty(size)
        for start in range(0, self.n, SLICE):
            stop = min(start + SLICE, self.n)
            length = stop - start
            request = self.request
            x, w = rule_slice(
                self.n,
                start,
                stop,
                request.map,
                faithful=request.faithful,
                kind=request.kind,
                out=(nodes[:length], weights[:length]),
                parameters=request.parameters,
                weights=request.weights,
            )
            yield start, x, w
            progress.update(offset + stop)

    def column(self, column: int, progress: Progress) -> Iterator[FloatArray]:
        """The nodes (column 0) or the weights (column 1), slice by slice; *progress*
        counts both columns, the nodes first. For targets that cannot seek: each column
        is computed in a pass of its own."""
        for _, x, w in self.slices(progress, offset=column * self.n):
            yield (x, w)[column]


def write_table(out: IO[str], job: Job, progress: Progress) -> None:
    # Rows in ascending x; k counts from x = +1 as everywhere else, so it runs N ... 1.
    width = len(str(job.n))
    out.write(f"{'k':>{width}} {'x':>24} {'w':>24}\n")
    for start, x, w in job.slices(progress):
        k = job.n - start
        out.write(
            "".join(
                [
                    f"{k - i:>{width}} {xk!r:>24} {wk!r:>24}\n"
                    for i, (xk, wk) in enumerate(zip(x.tolist(), w.tolist()))
                ]
            )
        )


def write_csv(out: IO[str], job: Job, progress: Progress) -> None:
    out.write("x,w\n")
    for _, x, w in job.slices(progress):
        out.write("".join([f"{xk!r},{wk!r}\n" for xk, wk in zip(x.tolist(), w.tolist())]))


def write_json(out: IO[str], job: Job, progress: Progress) -> None:
    # Two passes (x, then w) so that no more than one slice exists at a time.
    place = job.request.map
    # The rules of the half-line and the real line are placed by loc and scale, not an interval;
    # their weights' form is said where it is not w itself.
    where: dict[str, object] = (
        {"loc": place.loc, "scale": place.scale}
        if isinstance(place, LocationScale)
        else {"interval": list(job.interval)}
    )
    form = {"weights": job.request.weights} if job.request.weights != "plain" else {}
    head = json.dumps(
        {"n": job.n, **where, "faithful": job.request.faithful, "kind": job.request.kind, **form}
    )
    out.write(head[:-1])
    for column, name in enumerate(("x", "w")):
        out.write(f', "{name}": [')
        separator = ""
        for values in job.column(column, progress):
            out.write(separator + ", ".join(map(repr, values.tolist())))
            separator = ", "
        out.write("]")
    out.write("}\n")


def npy_header(shape: tuple[int, ...]) -> bytes:
    """The .npy header of a C-ordered little-endian float64 array of *shape*."""
    header = io.BytesIO()
    fields = {"descr": np.lib.format.dtype_to_descr(np.dtype("<f8")), "fortran_order": False, "shape": shape}
    np.lib.format.write_array_header_1_0(header, fields)
    return header.getvalue()


def little_endian(values: FloatArray) -> FloatArray:
    """*values* as .npy stores them, little-endian float64: the array itself (no copy) on a
    little-endian machine."""
    return values.astype("<f8", copy=False)


def positioned(out: IO[bytes]) -> bool:
    """Whether *out* can be written at chosen positions: a seekable file that was not opened
    for appending (with O_APPEND every write lands at the end, wherever the position is).
    Pipes, FIFOs and terminals cannot."""
    try:
        return out.seekable() and not fcntl.fcntl(out.fileno(), fcntl.F_GETFL) & os.O_APPEND
    except (OSError, ValueError):  # no descriptor (an in-memory stream), or a closed one
        return False


def write_at(out: IO[bytes], position: int, data: FloatArray | bytes) -> None:
    out.seek(position)
    out.write(data)  # any contiguous buffer: an ndarray is written without a copy


def write_npy(out: IO[bytes], job: Job, progress: Progress) -> None:
    """NumPy's .npy format, one float64 array of shape (2, n): row 0 the nodes, row 1 the weights.

    Into a file that can seek, each slice is computed once and its nodes and weights go
    to their two places; otherwise the nodes are written in one pass and the weights in a
    second one."""
    out.write(npy_header((2, job.n)))
    if not positioned(out):
        for column in (0, 1):
            for values in job.column(column, progress):
                out.write(little_endian(values))
        return
    nodes_at = out.tell()
    weights_at = nodes_at + 8 * job.n
    for start, x, w in job.slices(progress):
        write_at(out, nodes_at + 8 * start, little_endian(x))
        write_at(out, weights_at + 8 * start, little_endian(w))
    out.seek(weights_at + 8 * job.n)


NPZ_MEMBERS = ("x.npy", "w.npy")


def write_npz(out: IO[bytes], job: Job, progress: Progress) -> None:
    """NumPy's .npz format: a zip archive of x.npy and w.npy (stored, not compressed).

    Into a file that can seek, both members are filled in one pass (stored_archive_in_place);
    otherwise each is streamed in a pass of its own, the zip module declaring the sizes
    after the data."""
    if positioned(out):
        stored_archive_in_place(out, job, progress)
        return
    with zipfile.ZipFile(out, "w", compression=zipfile.ZIP_STORED, allowZip64=True) as archive:
        for column, name in enumerate(NPZ_MEMBERS):
            header = npy_header((job.n,))
            # A member's size must be declared large before it is written, if it will be.
            large = len(header) + 8 * job.n > zipfile.ZIP64_LIMIT
            with archive.open(name, "w", force_zip64=large) as member:
                member.write(header)
                for values in job.column(column, progress):
                    member.write(little_endian(values))


def stored_archive_in_place(out: IO[bytes], job: Job, progress: Progress) -> None:
    """The .npz archive written at known positions, every slice computed once.

    The archive has the bytes the zip module writes for the same two members into a file
    that can seek (``ZipFile.open(name, "w", force_zip64=large)`` in turn): stored members
    have known sizes, so each one's place is known before its data exist. The local
    headers get their CRC-32 once the data are written, as the zip module rewrites them;
    the central directory and end records follow zip_end_records."""
    header = npy_header((job.n,))
    size = len(header) + 8 * job.n
    large = size > zipfile.ZIP64_LIMIT
    members = [zipfile.ZipInfo(name) for name in NPZ_MEMBERS]
    for member in members:
        member.external_attr = 0o600 << 16  # what the zip module gives a member written by name
        member.file_size = member.compress_size = size
        member.CRC = 0  # until the data are written
    local_size = len(members[0].FileHeader(large))
    start = out.tell()
    for index, member in enumerate(members):
        member.header_offset = start + index * (local_size + size)
    data_at = [member.header_offset + local_size for member in members]
    crcs = [zlib.crc32(header)] * len(members)
    for place in data_at:
        write_at(out, place, header)
    for first, x, w in job.slices(progress):
        for index, values in enumerate((x, w)):
            data = little_endian(values)
            write_at(out, data_at[index] + len(header) + 8 * first, data)
            crcs[index] = zlib.crc32(data, crcs[index])
    for member, crc in zip(members, crcs):
        member.CRC = crc
        write_at(out, member.header_offset, member.FileHeader(large))
    out.seek(data_at[-1] + size)
    out.write(zip_end_records(members, out.tell()))


def zip_end_records(members: Sequence[zipfile.ZipInfo], directory_at: int) -> bytes:
    """The central directory of stored, complete *members* starting at *directory_at*, and
    the end-of-archive records, as ``ZipFile.close`` writes them: zip64 fields for a size
    or an offset beyond the zip module's limit, the zip64 end records when the directory
    itself lies beyond it."""
    limit = zipfile.ZIP64_LIMIT
    records = []
    for member in members:
        large = member.file_size > limit
        zip64 = [member.file_size, member.compress_size] if large else []
        offset = member.header_offset
        if offset > limit:
            zip64.append(offset)
            offset = 0xFFFFFFFF
        sizes = (0xFFFFFFFF, 0xFFFFFFFF) if large else (member.compress_size, member.file_size)
        extra = struct.pack("<HH" + "Q" * len(zip64), 1, 8 * len(zip64), *zip64) if zip64 else b""
        least_version = zipfile.ZIP64_VERSION if zip64 else 0
        name = member.filename.encode("ascii")
        records.append(
            struct.pack(
                zipfile.structCentralDir,  # type: ignore[attr-defined]
                zipfile.stringCentralDir,  # type: ignore[attr-defined]
                max(least_version, member.create_version),
                member.create_system,
                max(least_version, member.extract_version),
                member.reserved,
                member.flag_bits,
                member.compress_type,
                *dos_date_time(member.date_time),
                member.CRC,
                *sizes,
                len(name),
                len(extra),
                0,  # no comment
                0,  # disk number
                member.internal_attr,
                member.external_attr,
                offset,
            )
            + name
            + extra
        )
    directory = b"".join(records)
    count, size, offset = len(members), len(directory), directory_at
    end = b""
    if offset > limit or size > limit:
        zip64_end = (44, 45, 45, 0, 0, count, count, size, offset)  # record size, versions, disks
        end = struct.pack(
            zipfile.structEndArchive64,  # type: ignore[attr-defined]
            zipfile.stringEndArchive64,  # type: ignore[attr-defined]
            *zip64_end,
        ) + struct.pack(
            zipfile.structEndArchive64Locator,  # type: ignore[attr-defined]
            zipfile.stringEndArchive64Locator,  # type: ignore[attr-defined]
            0,
            directory_at + len(directory),
            1,
        )
        size, offset = min(size, 0xFFFFFFFF), min(offset, 0xFFFFFFFF)
    plain_end = (0, 0, count, count, size, offset, 0)  # disks, entries, directory, no comment
    end += struct.pack(
        zipfile.structEndArchive,  # type: ignore[attr-defined]
        zipfile.stringEndArchive,  # type: ignore[attr-defined]
        *plain_end,
    )
    return directory + end


def dos_date_time(stamp: tuple[int, int, int, int, int, int]) -> tuple[int, int]:
    """(time, date) of a zip record, from (year, month, day, hour, minute, second)."""
    year, month, day, hour, minute, second = stamp
    return hour << 11 | minute << 5 | second // 2, (year - 1980) << 9 | month << 5 | day


def least_size(fmt: str, npz: bool, n: int) -> int:
    """The fewest bytes a rule of n nodes takes in *fmt*: exact for npy and table (whose
    columns are padded to a fixed width), a lower bound for npz (without the archive's own
    records), csv (each number at least one digit) and json (one digit and a separator)."""
    if fmt == "npy":
        return 2 * (len(npy_header((n,))) + 8 * n) if npz else len(npy_header((2, n))) + 16 * n
    if fmt == "table":
        return (n + 1) * (len(str(n)) + 51)  # k, two columns of 24, two spaces and a newline
    if fmt == "csv":
        return 4 + 4 * n
    return 6 * n


def run_rule(args: argparse.Namespace) -> int:
    n: int = args.n
    a, b = (float(v) for v in args.interval)
    # Everything is checked before anything is opened: an order beyond the largest rule too.
    request = request_of_command(
        lambda: Request.of(
            n,
            a,
            b,
            faithful=not args.formula,
            kind=args.kind,
            keywords=keywords_of(args),
            bound_names=("A", "B"),
            weights=args.weights,
        ),
        args,
    )
    fmt: str = args.format or SUFFIX_FORMATS.get(os.path.splitext(args.output or "")[1].lower(), "table")
    npz = fmt == "npy" and args.output is not None and args.output.lower().endswith(".npz")
    job = Job(request, (a, b))
    binary = fmt == "npy"
    if args.output is None and binary and sys.stdout is not None and sys.stdout.isatty():
        raise UsageError("the npy format is binary: give -o FILE or redirect standard output")

    if args.output is None:
        output = standard_output(binary)
    else:
        output = output_file(args.output, binary, least_size(fmt, npz, n))
    with output as out:
        # Formats that hold all nodes before all weights take two passes where the target
        # cannot seek; progress counts both.
        passes = 2 if fmt == "json" or (binary and not positioned(out)) else 1
        progress = Progress(f"kelvor rule {n}", passes * n, data=out)
        try:
            if fmt == "json":
                write_json(out, job, progress)
            elif fmt == "csv":
                write_csv(out, job, progress)
            elif fmt == "table":
                write_table(out, job, progress)
            elif npz:
                write_npz(out, job, progress)
            else:
                write_npy(out, job, progress)
        except BaseException:
            progress.end_line()
            raise
        progress.finish()
    return 0


# The keywords of a request that are options of the command line, as messages name them.
OPTION_KEYWORDS = "|".join(
    sorted({p.name for family in FAMILIES for p in family.parameters} | set(MAP_KEYWORDS) | {"weights"})
)


def in_command_line_words(message: str) -> str:
    """A request's message, written in Python's keywords, in the command line's options:
    kind='jacobi' → --kind jacobi, alpha=2.0 → --alpha 2.0, a and b → --interval A B."""
    message = re.sub(  # kind='hermite', 'laguerre' → --kind hermite, laguerre
        r"\bkind=('[^']*'(?:, '[^']*')*)", lambda m: "--kind " + m.group(1).replace("'", ""), message
    )
    message = re.sub(r"\bweights='([^']*)'", r"--weights \1", message)
    message = message.replace("given by a and b", "given by --interval A B")
    message = message.replace("not an interval a, b", "not --interval A B")
    message = re.sub(rf"\b({OPTION_KEYWORDS})=(?=[^\s,;:])", r"--\1 ", message)  # got alpha=2.0
    message = re.sub(rf"\b({OPTION_KEYWORDS})=", r"--\1", message)  # needs beta=
    message = re.sub(rf"^({OPTION_KEYWORDS}) must", r"--\1 must", message)
    return re.sub(rf"parameter '({OPTION_KEYWORDS})'", r"option --\1", message)


def request_of_command(parse: Callable[[], Request], args: argparse.Namespace) -> Request:
    """The request *parse* makes of the arguments, its errors in the command line's words
    (--kind with --formula refused for the rules that exist only correctly rounded)."""
    try:
        return parse()
    except NoFormulaPath as error:
        raise UsageError(
            f"--kind {args.kind} has no --formula rule: it is always correctly rounded"
        ) from error
    except (TypeError, ValueError) as error:  # a parameter, a place or a form the family refuses
        raise UsageError(in_command_line_words(str(error))) from None


def run_pair(args: argparse.Namespace) -> int:
    request = request_of_command(
        lambda: Request.at_node(
            args.n,
            faithful=not args.formula,
            kind=args.kind,
            keywords=keywords_of(args),
            weights=args.weights,
        ),
        args,
    )
    if args.k > args.n:
        raise UsageError(f"K must satisfy 1 <= K <= N = {args.n}, got K={args.k}")
    faithful, kind = request.faithful, request.kind
    node = pair(args.n, args.k, faithful=faithful, kind=kind, weights=request.weights, **keywords_of(args))  # type: ignore[arg-type]
    with standard_output(binary=False) as out:
        shown = "" if kind == "legendre" else f" {kind}"
        out.write(f"pair N={args.n} K={args.k}{shown} ({method_name(faithful)})\n")
        for name, value in (("theta", node.theta), ("x", node.x), ("weight", node.weight)):
            out.write(f"{name:<6} = {value!r:<24} {value.hex()}\n")
    return 0


def ulps_of_one(difference: float) -> float:
    return difference / EPS


# The families whose check is the sum of their weights: those on the half-line or the real line.
WEIGHT_TOTAL_KINDS: tuple[str, ...] = tuple(family.name for family in FAMILIES if not family.finite)


def run_total_check(args: argparse.Namespace) -> int:
    """check for a family on the half-line or the real line: the exact sum of the weights
    against their total, with the weights that underflow to 0 counted and totalled from ln w
    (log space) instead of silently missing."""
    request = request_of_command(
        lambda: Request.of(args.n, faithful=not args.formula, kind=args.kind, keywords=keywords_of(args)),
        args,
    )
    n, family = request.n, request.family
    _, w = request.slice(0, n)
    lost = LostWeights()
    lost.add(w, n, 0, request.map, request.faithful, request.kind, request.parameters)
    total = _ext.total_weight(family.name, request.parameters)
    found = math.fsum(w.tolist())
    relative = abs(found - total) / total
    # Correctly rounded weights are each within half an ulp: their exact sum is within
    # half an ulp of the total, plus what underflowed; the total is the double nearest it.
    tolerance = 16.0 * EPS
    ok = relative <= tolerance
    with standard_output(binary=False) as out:
        out.write(f"check N={n}: the {family.title} rule's weights against their total {total!r}\n")
        out.write(
            f"|Σw − total|/total (exact sum) = {relative:.3g} (tolerance {tolerance:.3g}): "
            f"{'ok' if ok else 'EXCEEDED'}\n"
        )
        if lost.count:
            out.write(
                f"{lost.count} weights are below the smallest double and count as 0: their total is "
                f"exp({lost.log_total:.10g}) (from ln w), {math.exp(lost.log_total - math.log(total)):.3g} "
                "of the total\n"
            )
        else:
            out.write("no weight underflows\n")
        out.write(f"{'OK' if ok else 'FAIL'}: the weights of the order-{n} rule add up to their total\n")
    return 0 if ok else 1


def run_check(args: argparse.Namespace) -> int:
    n: int = args.n
    if n > 2**31 - 1:
        raise UsageError(f"check needs N <= 2147483647, got N={n}")
    if args.kind in WEIGHT_TOTAL_KINDS:
        return run_total_check(args)
    if args.kind != "legendre" or keywords_of(args):
        raise UsageError(
            f"check compares Gauss–Legendre rules with the Newton rule, and checks the weights of "
            f"{', '.join(WEIGHT_TOTAL_KINDS)}; not --kind {args.kind}"
        )
    faithful = not args.formula
    x, w = rule_slice(n, 0, n, AffineMap.onto(-1.0, 1.0), faithful=faithful)
    xn, wn = roots_legendre_brute(n)
    dx = float(np.max(np.abs(x - xn)))
    dw = float(np.max(np.abs(w - wn) / np.abs(wn)))
    sum_rule, sum_newton = math.fsum(w.tolist()) - 2.0, math.fsum(wn.tolist()) - 2.0
    # The Newton rule's weights lose accuracy roughly like n²·eps (its derivative comes from
    # the recurrence), so they set the weights' tolerance, and their sum is shown for
    # comparison only; nodes agree to a few units of eps; the checked rule's weights sum
    # to 2 within a few eps when added exactly.
    tol_x, tol_w, tol_sum = 8.0 * EPS, 8.0 * max(n, 8) ** 2 * EPS, 16.0 * EPS
    checks = [
        (f"max |Δx| in ulp of 1 = {ulps_of_one(dx):.3g} (tolerance {ulps_of_one(tol_x):.3g})", dx, tol_x),
        (f"max |Δw|/|w|         = {dw:.3g} (tolerance {tol_w:.3g}, set by the Newton weights)", dw, tol_w),
        (
            f"Σw − 2 (exact sum)   = {sum_rule:.3g} (tolerance ±{tol_sum:.3g}; the Newton rule's: {sum_newton:.3g}, "
            "not checked)",
            abs(sum_rule),
            tol_sum,
        ),
    ]
    name = method_name(faithful)
    ok = all(value <= tolerance for _, value, tolerance in checks)
    verdict = "agree" if ok else "DISAGREE"
    with standard_output(binary=False) as out:
        out.write(f"check N={n}: the {name} rule against the Newton rule\n")
        for line, value, tolerance in checks:
            out.write(f"{line}: {'ok' if value <= tolerance else 'EXCEEDED'}\n")
        out.write(
            f"{'OK' if ok else 'FAIL'}: the {name} and Newton rules of order {n} {verdict} within tolerance\n"
        )
    return 0 if ok else 1


COMMANDS: dict[str, Callable[[argparse.Namespace], int]] = {
    "rule": run_rule,
    "pair": run_pair,
    "check": run_check,
}


def main(argv: Sequence[str] | None = None) -> int:
    """Run one ``kelvor`` command and return its exit status.

    The command line's entry point without the process around it: what the ``kelvor``
    command does, for arguments given as a list.

    Parameters
    ----------
    argv : sequence of str, optional
        The arguments after the program's name, e.g. ``["rule", "5", "-o",
        "rule.csv"]``; ``None`` (the default) takes ``sys.argv[1:]``.

    Returns
    -------
    int
        0 on success, 1 when ``check`` finds the rules disagree, 2 after a
        usage error or a failed write (the message on standard error), 141 for
        a closed pipe, 128 + the signal's number after Ctrl-C (130), SIGTERM or
        SIGHUP.

    Raises
    ------
    SystemExit
        From argparse, for ``--help`` (status 0) and for arguments it cannot
        parse (status 2, with its one-line message).

    Examples
    --------
    >>> main(["rule", "2", "--format", "csv"])
    x,w
    -0.5773502691896257,1.0
    0.5773502691896257,1.0
    0
    """
    with signals_end_the_run():
        parser = build_parser()
        try:
            args = parser.parse_args(argv)
        except BrokenPipeError:  # `kelvor --help | head -1`
            return BROKEN_PIPE_STATUS
        except OSError as error:  # help (or a usage message) that could not be written
            say(f"kelvor: error: cannot write its help: {error.strerror or one_line(error)}")
            return 2
        prog = f"kelvor {args.command}"
        try:
            return COMMANDS[args.command](args)
        except BrokenPipeError:  # e.g. `kelvor rule 10000000 | head`: stop quietly
            return BROKEN_PIPE_STATUS
        except (UsageError, ValueError, OSError) as error:
            say(f"{prog}: error: {one_line(error)}")
            return 2
        except MemoryError:
            say(f"{prog}: error: not enough memory")
            return 2
        except KeyboardInterrupt:
            say(f"{prog}: interrupted")
            return 128 + signal.SIGINT
        except Terminated as ending:
            say(f"{prog}: stopped by {ending}")
            return 128 + ending.signum


def say(line: str) -> None:
    """One line on standard error, if it can still be written (a hangup may have closed it)."""
    with contextlib.suppress(OSError, ValueError):
        if sys.stderr is not None:  # None: started with it closed
            print(line, file=sys.stderr, flush=True)


def one_line(error: BaseException) -> str:
    text = str(error) if str(error) else type(error).__name__
    return " ".join(text.split())


def entry_point() -> NoReturn:
    with signals_end_the_run():
        try:
            status = main()
        except KeyboardInterrupt:
            status = 128 + signal.SIGINT
        except Terminated as ending:
            status = 128 + ending.signum
        if status not in (0, 1) and sys.stdout is not None:
            # What standard output still holds belongs to a run that failed; don't let the
            # interpreter block on, or fail at, writing it when it exits.
            discard_buffered(sys.stdout)
        if status >= 128:
            # Stopped by a signal or a closed pipe: everything to undo is undone and every
            # file is closed, so skip the interpreter's tear-down (tens of milliseconds).
            with contextlib.suppress(OSError, ValueError, AttributeError):
                sys.stderr.flush()
            os._exit(status)
        sys.exit(status)
