"""SciPy's and NumPy's own test modules, run with their quadrature functions routed to kelvor's
drop-ins (the table in peer_routes.py): every test that reaches kelvor passes.

Each installed test file runs under pytest in a child process (with a timeout), with a small
plugin that replaces the routed functions (the module attributes, and the names the test file
imported from them) by wrappers that call kelvor and note which test called them. The child
reports each test's outcome and whether it reached kelvor."""

from __future__ import annotations

import json
import os
import subprocess
import sys
import sysconfig
import textwrap
from pathlib import Path

import pytest
from peer_routes import ROUTES

SITE = Path(sysconfig.get_paths()["purelib"])
TIMEOUT_S = 300.0

PLUGIN = """
import importlib, json, os, sys

import pytest

import kelvor

ROUTED = json.loads(os.environ["PEER_ROUTES"])
reached = set()
outcomes = {}
current = []


def routed(function):
    def call(*args, **kwargs):
        if current:
            reached.add(current[-1])
        return function(*args, **kwargs)

    return call


def pytest_configure(config):
    for module_name, attribute, name in ROUTED:
        setattr(importlib.import_module(module_name), attribute, routed(getattr(kelvor, name)))


def pytest_collection_modifyitems(session, config, items):
    # Names the test files imported from the routed modules before the plugin ran.
    for module in {item.module for item in items if getattr(item, "module", None)}:
        for module_name, attribute, name in ROUTED:
            if getattr(module, attribute, None) is not None and module_name != module.__name__:
                source = importlib.import_module(module_name)
                if getattr(module, attribute) is not getattr(source, attribute):
                    setattr(module, attribute, getattr(source, attribute))


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_call(item):
    current.append(item.nodeid)
    try:
        yield
    finally:
        current.pop()


def pytest_runtest_logreport(report):
    if report.when == "call" or report.outcome != "passed":
        outcomes[report.nodeid] = report.outcome


def pytest_sessionfinish(session, exitstatus):
    with open(os.environ["PEER_REPORT"], "w") as out:
        json.dump({"outcomes": outcomes, "reached": sorted(reached)}, out)
"""


@pytest.mark.parametrize("test_file", sorted(ROUTES))
def test_every_peer_test_that_reaches_kelvor_passes(test_file: str, tmp_path: Path) -> None:
    path = SITE / test_file
    if not path.exists():
        pytest.skip(f"{test_file} is not installed")
    (tmp_path / "peer_plugin.py").write_text(textwrap.dedent(PLUGIN))
    report = tmp_path / "report.json"
    environment = {
        **os.environ,
        "PYTHONPATH": os.pathsep.join([str(tmp_path), os.environ.get("PYTHONPATH", "")]),
        "PEER_ROUTES": json.dumps(ROUTES[test_file]),
        "PEER_REPORT": str(report),
    }
    command = [sys.executable, "-m", "pytest", "-q", "-p", "peer_plugin", "-p", "no:cacheprovider"]
    command += ["-o", "addopts=", "--rootdir", str(path.parent), str(path)]
    run = subprocess.run(
        command, cwd=tmp_path, env=environment, capture_output=True, text=True, timeout=TIMEOUT_S, check=False
    )
    assert report.exists(), run.stdout[-3000:] + run.stderr[-3000:]
    result = json.loads(report.read_text())
    reached = result["reached"]
    assert reached, f"no test of {test_file} reached kelvor: {run.stdout[-2000:]}"
    failed = {
        test: result["outcomes"].get(test) for test in reached if result["outcomes"].get(test) != "passed"
    }
    assert not failed, f"{failed}\n{run.stdout[-4000:]}"
    print(f"{test_file}: {len(reached)} tests reached kelvor, all passed: {', '.join(reached)}")
