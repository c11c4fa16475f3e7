"""Fixtures shared by the Python tests."""

from __future__ import annotations

import io

import pytest


class FakeTerminal(io.StringIO):
    """A text stream that claims to be a terminal and keeps what is written to it."""

    def isatty(self) -> bool:
        return True


@pytest.fixture
def fake_terminal() -> FakeTerminal:
    return FakeTerminal()
