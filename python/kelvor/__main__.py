"""``python -m kelvor``: the same as the ``kelvor`` command."""

from __future__ import annotations

from kelvor.cli import entry_point

if __name__ == "__main__":
    entry_point()
