"""SciPy's and NumPy's own tests of the functions kelvor's drop-ins replace, run against
the drop-ins: each installed test module runs with pytest in a child process (with a
timeout) after the functions of tests/python/peer_routes.py are routed to kelvor, and
every test that reaches kelvor (calls a routed function) must pass.

Tests that never call a routed function run too (they are part of the module) but say
nothing about kelvor; their outcome is reported, not asserted. Each routed function must
be reached by at least one test, so that a renamed or moved function cannot make the
routing silently vacuous."""

from __future__ import annotations

import functools
import importlib
import json
import subprocess
import sys
import sysconfig
from collections.abc import Callable, Generator
from pathlib import Path
from typing import Any

import pytest
from peer_routes import ROUTES

HERE = Path(__file__).resolve().parent
TIMEOUT_S = 600.0

# Tests that reach kelvor and fail for a reason that is not kelvor's, each with the words its
# failure must show and why. test_jacobi_family.py checks each reason independently.
KNOWN_FAILURES: dict[str, tuple[str, str]] = {
    "test_orthogonal.py::test_roots_gegenbauer": (
        "Mismatched elements",
        "at alpha = 238 and 512.5, its orthogonality check evaluates C_n^(alpha) with SciPy's "
        "eval_gegenbauer, whose own errors reach 1e-13 there: kelvor's correctly rounded nodes "
        "are orthogonal to 2e-16 in exact arithmetic (SciPy's own nodes to 1.6e-13), yet miss "
        "the test's atol of 1e-13 through the evaluation",
    ),
}


class RoutingPlugin:
    """A pytest plugin for the child run: routes the functions, then records for each test
    whether it called one of them and how it ended."""

    def __init__(self, routes: list[tuple[str, str, str]], report: Path) -> None:
        self.routes = routes
        self.report = report
        self.reached: set[str] = set()  # routed functions called during the current test
        self.results: dict[str, dict[str, Any]] = {}
        self.originals: dict[int, Callable[..., Any]] = {}
        self.current: str | None = None

    def _wrap(self, name: str, target: Callable[..., Any]) -> Callable[..., Any]:
        @functools.wraps(target)
        def routed(*args: Any, **kwargs: Any) -> Any:
            self.reached.add(name)
            return target(*args, **kwargs)

        return routed

    def pytest_configure(self, config: pytest.Config) -> None:
        import kelvor

        for module_name, attribute, kelvor_name in self.routes:
            module = importlib.import_module(module_name)
            original = getattr(module, attribute)
            routed = self._wrap(kelvor_name, getattr(kelvor, kelvor_name))
            self.originals[id(original)] = routed
            setattr(module, attribute, routed)

    def pytest_collection_modifyitems(self, items: list[pytest.Item]) -> None:
        # Names the test modules imported from the routed modules before the routing
        # ("from scipy.special import roots_jacobi") are routed too.
        for module in {item.module for item in items if isinstance(item, pytest.Function)}:
            for name, value in list(vars(module).items()):
                if id(value) in self.originals:
                    setattr(module, name, self.originals[id(value)])

    @pytest.hookimpl(wrapper=True)
    def pytest_runtest_protocol(self, item: pytest.Item) -> Generator[None, object, object]:
        self.reached = set()
        self.results[item.nodeid] = {"outcome": "passed", "reached": []}
        result = yield
        self.results[item.nodeid]["reached"] = sorted(self.reached)
        return result

    def pytest_runtest_logreport(self, report: pytest.TestReport) -> None:
        entry = self.results.setdefault(report.nodeid, {"outcome": "passed", "reached": []})
        if report.failed:
            entry["outcome"] = "failed"
            entry["message"] = str(report.longrepr)[-2000:]
        elif report.skipped and entry["outcome"] == "passed":
            entry["outcome"] = "skipped"

    def pytest_sessionfinish(self) -> None:
        self.report.write_text(json.dumps(self.results))


CHILD = """
import sys
from pathlib import Path
import pytest
sys.path.insert(0, {here!r})
from test_peer_suites import RoutingPlugin
from peer_routes import ROUTES
plugin = RoutingPlugin(ROUTES[{key!r}], Path({report!r}))
sys.exit(pytest.main([{path!r}, "-q", "-p", "no:cacheprovider", "-o", "addopts=", "-W", "ignore"],
                     plugins=[plugin]))
"""


def installed(key: str) -> Path:
    return Path(sysconfig.get_paths()["purelib"]) / key


@pytest.mark.parametrize("key", sorted(ROUTES))
def test_peer_suite_passes_where_it_reaches_kelvor(key: str, tmp_path: Path) -> None:
    path = installed(key)
    if not path.exists():
        pytest.skip(f"{key} is not installed")
    report = tmp_path / "report.json"
    code = CHILD.format(here=str(HERE), key=key, report=str(report), path=str(path))
    done = subprocess.run(
        [sys.executable, "-c", code], cwd=tmp_path, capture_output=True, text=True, timeout=TIMEOUT_S
    )
    assert report.exists(), done.stdout[-3000:] + done.stderr[-3000:]
    results: dict[str, dict[str, Any]] = json.loads(report.read_text())
    reaching = {test: r for test, r in results.items() if r["reached"]}
    print(f"{key}: {len(reaching)} of {len(results)} tests reach kelvor:", *sorted(reaching), sep="\n  ")
    failed = {test: r.get("message", "") for test, r in reaching.items() if r["outcome"] == "failed"}
    for test, (words, _) in KNOWN_FAILURES.items():
        for name in [name for name in failed if name.endswith(test)]:
            if words in failed[name]:
                del failed[name]
    assert not failed, "\n\n".join(f"{test}\n{message}" for test, message in failed.items())
    routed = {kelvor_name for _, _, kelvor_name in ROUTES[key]}
    called = {name for r in reaching.values() for name in r["reached"]}
    assert called == routed, f"routed but never called by {key}: {sorted(routed - called)}"
