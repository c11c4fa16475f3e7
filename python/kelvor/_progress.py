"""A progress line on standard error for long runs, and silence for everything else."""

from __future__ import annotations

import contextlib
import io
import os
import sys
import time
from collections.abc import Callable
from typing import Any, Protocol

# Seconds a run must last before progress is shown, and between two updates.
DELAY = 1.0
INTERVAL = 0.25


class Terminal(Protocol):
    def isatty(self) -> bool: ...


class TextStream(Terminal, Protocol):
    def write(self, s: str, /) -> int: ...
    def flush(self) -> None: ...


class Progress:
    """Reports ``done / total`` as a percentage on one self-overwriting line.

    Nothing is written unless the stream is a terminal and the run has lasted
    longer than *delay* seconds (default ``DELAY``), so short runs, pipes and log files
    stay clean. When the run's output (*data*) goes to a terminal, which may be the
    very one the progress line would be drawn on, nothing is written either: the line
    would land among the data. Updates are throttled to one per *interval* seconds.
    """

    def __init__(
        self,
        label: str,
        total: int,
        *,
        stream: TextStream | None = None,
        data: Terminal | None = None,
        delay: float | None = None,
        interval: float | None = None,
        clock: Callable[[], float] = time.monotonic,
    ) -> None:
        self.label = label
        self.total = max(total, 1)
        chosen: TextStream | None = sys.stderr if stream is None else stream
        # sys.stderr is None when the program was started with it closed.
        self.enabled = chosen is not None and chosen.isatty() and not (data is not None and data.isatty())
        self.stream: TextStream = chosen if chosen is not None else io.StringIO()  # never written: disabled
        self.delay = DELAY if delay is None else delay
        self.interval = INTERVAL if interval is None else interval
        self.clock = clock
        self.started = clock()
        self.last_shown: float | None = None

    def update(self, done: int) -> None:
        if not self.enabled:
            return
        now = self.clock()
        if now - self.started < self.delay:
            return
        if self.last_shown is not None and now - self.last_shown < self.interval:
            return
        self.last_shown = now
        self._show(done, now)

    def finish(self) -> None:
        """Complete the line if anything was shown; otherwise stay silent."""
        if self.last_shown is not None:
            self._show(self.total, self.clock())
            self.end_line()

    def end_line(self) -> None:
        """End a shown line where it stands (a run stopped early), so what follows starts afresh."""
        if self.last_shown is not None:
            self.last_shown = None
            self._write("\n")

    def _show(self, done: int, now: float) -> None:
        percent = 100.0 * min(done, self.total) / self.total
        self._write(f"\r{self.label}: {percent:5.1f}% ({now - self.started:.0f} s)")

    def _write(self, text: str) -> None:
        """Progress is cosmetic: a write that fails (the terminal went away, EIO) ends the
        progress and nothing else; the run and its output carry on."""
        try:
            self.stream.write(text)
            self.stream.flush()
        except (OSError, ValueError):  # ValueError: the stream was closed
            self.enabled = False
            self.last_shown = None
            # The text stays in the stream's buffer after a failed flush, and the
            # interpreter would fail again flushing it at exit (status 120): drop it.
            discard_buffered(self.stream)


def discard_buffered(stream: Any) -> None:
    """Point *stream*'s descriptor at /dev/null, so that what it still holds is dropped on
    close instead of blocking on (or failing at) its real destination."""
    with contextlib.suppress(OSError, ValueError, AttributeError):
        devnull = os.open(os.devnull, os.O_WRONLY)
        try:
            os.dup2(devnull, stream.fileno())
        finally:
            os.close(devnull)
