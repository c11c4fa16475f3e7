"""Shared setup of the Python tests.

The high-precision reference (tools/reference.py) and the tools' helpers are
imported as top-level modules from the tools folder, as the tools themselves
import them.
"""
from __future__ import annotations

import sys
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
TOOLS = REPO / "tools"
if str(TOOLS) not in sys.path:
    sys.path.insert(0, str(TOOLS))
