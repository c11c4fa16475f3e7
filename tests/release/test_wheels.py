"""The wheels in the wheelhouse as a user gets them (run by `bash tools/wheels.sh check`).

Each wheel is installed into a fresh virtual environment of its own CPython, with
a PATH on which no compiler and no CMake can be found, and the package's tests
run there against the installed copy: the tests are copied to a scratch tree
that holds no source of the package, so `import kelvor` can only find the wheel.

The environment names the wheelhouse (KELVOR_WHEELHOUSE), the interpreters
(KELVOR_WHEEL_PYTHONS: "3.10=/path/to/python3.10 3.11=…") and auditwheel
(KELVOR_AUDITWHEEL).
"""

from __future__ import annotations

import os
import re
import shutil
import subprocess
import zipfile
from pathlib import Path

import pytest

REPO = Path(__file__).resolve().parents[2]
WHEELHOUSE = Path(os.environ.get("KELVOR_WHEELHOUSE", REPO / "dist"))
PYTHONS = dict(entry.split("=", 1) for entry in os.environ.get("KELVOR_WHEEL_PYTHONS", "").split())
VERSIONS = sorted(PYTHONS, key=lambda v: tuple(map(int, v.split("."))))

# Tests of the installed package: every public function (test_pkg_api,
# test_pkg_endpoint, test_pkg_streaming, test_pkg_dask, the docstring examples),
# the command line (test_pkg_cli*), the drop-ins for SciPy's and NumPy's
# functions (test_pkg_dropins), the specified module _kelvor (test_module) and
# the bits of its rules (test_golden_digests), and fork safety. The rest of the
# suite exercises the same native code in the development build.
INSTALLED_TESTS = [
    "test_pkg_api.py",
    "test_pkg_endpoint.py",
    "test_pkg_streaming.py",
    "test_pkg_dask.py",
    "test_pkg_doctests.py",
    "test_pkg_cli.py",
    "test_pkg_cli_outputs.py",
    "test_pkg_cli_signals.py",
    "test_pkg_dropins.py",
    "test_module.py",
    "test_golden_digests.py",
    "test_fork_safety.py",
]

# Programs that must not be found while the wheel is installed and tested.
BUILD_TOOLS = ("cc", "gcc", "c++", "g++", "clang", "clang++", "cmake", "ninja", "make", "ld")

pytestmark = pytest.mark.skipif(not PYTHONS, reason="KELVOR_WHEEL_PYTHONS names no interpreter")


def tag(version: str) -> str:
    return "cp" + version.replace(".", "")


def wheel_for(version: str) -> Path:
    found = sorted(WHEELHOUSE.glob(f"kelvor-*-{tag(version)}-{tag(version)}-manylinux_*.whl"))
    assert len(found) == 1, f"expected one manylinux wheel for CPython {version} in {WHEELHOUSE}: {found}"
    return found[0]


def run(args: list[str | Path], *, env: dict[str, str] | None = None, cwd: Path | None = None) -> str:
    done = subprocess.run(
        [str(a) for a in args], capture_output=True, text=True, env=env, cwd=cwd, timeout=1800, check=False
    )
    assert done.returncode == 0, f"{args} failed:\n{done.stdout}\n{done.stderr}"
    return done.stdout


@pytest.fixture(scope="module")
def bare_path(tmp_path_factory: pytest.TempPathFactory) -> str:
    """A PATH with the system's programs except compilers, linkers and build tools."""
    bin_dir = tmp_path_factory.mktemp("bare-bin")
    excluded = re.compile(
        r"(.*-)?(cc|gcc|c\+\+|g\+\+|cpp|clang(\+\+)?|ld|as|cmake|ctest|ccache|ninja|make)(-[\d.]+)?"
    )
    for directory in ("/usr/local/bin", "/usr/bin", "/bin"):
        for program in sorted(Path(directory).glob("*")):
            link = bin_dir / program.name
            if not excluded.fullmatch(program.name) and not link.exists() and os.access(program, os.X_OK):
                link.symlink_to(program)
    return str(bin_dir)


@pytest.fixture(scope="module")
def test_tree(tmp_path_factory: pytest.TempPathFactory) -> Path:
    """The tests, their data, the reference tools and the examples, without the package's source."""
    tree = tmp_path_factory.mktemp("installed-tests")
    # all of them: some share helpers with others; only INSTALLED_TESTS are run
    shutil.copytree(REPO / "tests" / "python", tree / "tests" / "python")
    shutil.copytree(REPO / "tests" / "data", tree / "tests" / "data")
    shutil.copytree(REPO / "examples", tree / "examples")
    (tree / "tools").mkdir()
    for script in (REPO / "tools").glob("*.py"):
        shutil.copy(script, tree / "tools" / script.name)
    shutil.copy(REPO / "pyproject.toml", tree / "pyproject.toml")  # the pytest settings
    assert not (tree / "python").exists() and not (tree / "src").exists()
    return tree


@pytest.fixture(params=VERSIONS)
def installed(request: pytest.FixtureRequest, tmp_path: Path, bare_path: str) -> tuple[Path, dict[str, str]]:
    """A fresh virtual environment of the version's CPython with its wheel and the test
    requirements installed, all from binary wheels, and the environment to run it in."""
    version: str = request.param
    venv = tmp_path / "venv"
    run([PYTHONS[version], "-m", "venv", venv])
    env = {
        k: v
        for k, v in os.environ.items()
        if not k.startswith(("PYTHON", "VIRTUAL_ENV", "CMAKE", "CC", "CXX"))
    }
    env["PATH"] = f"{venv / 'bin'}:{bare_path}"
    env["VIRTUAL_ENV"] = str(venv)
    python = venv / "bin" / "python"
    run(
        [
            python,
            "-m",
            "pip",
            "install",
            "-q",
            "--only-binary=:all:",
            f"kelvor[test] @ {wheel_for(version).as_uri()}",
        ],
        env=env,
    )
    return python, env


def test_wheel_installs_without_a_compiler_and_passes_the_package_tests(
    installed: tuple[Path, dict[str, str]], test_tree: Path
) -> None:
    python, env = installed
    probe = (
        "import shutil, sys, _kelvor, kelvor, kelvor._ext\n"
        f"tools = {BUILD_TOOLS!r}\n"
        "found = [t for t in tools if shutil.which(t)]\n"
        "assert not found, f'build tools on PATH: {found}'\n"
        "for m in (kelvor, _kelvor, kelvor._ext):\n"
        "    assert m.__file__.startswith(sys.prefix + '/'), f'{m.__name__} from {m.__file__}'\n"
        "print(kelvor.__file__)\n"
    )
    where = run([python, "-c", probe], env=env, cwd=test_tree)
    assert where.startswith(str(python.parents[1]))
    tests = [f"tests/python/{name}" for name in INSTALLED_TESTS]
    run([python, "-m", "pytest", "-q", "-p", "no:cacheprovider", *tests], env=env, cwd=test_tree)


@pytest.mark.parametrize("version", VERSIONS)
def test_auditwheel_finds_no_library_outside_the_policy(version: str) -> None:
    wheel = wheel_for(version)
    report = run([os.environ.get("KELVOR_AUDITWHEEL", "auditwheel"), "show", wheel])
    platform = re.search(r"-(manylinux_\d+_\d+_\w+)\.whl$", wheel.name)
    assert platform is not None
    flat = " ".join(report.split())
    assert f'is consistent with the following platform tag: "{platform[1]}"' in flat, report
    assert "external shared libraries" not in flat, report
    with zipfile.ZipFile(wheel) as archive:
        bundled = [n for n in archive.namelist() if n.startswith("kelvor.libs/")]
    assert any("libgomp" in n for n in bundled), "the OpenMP runtime is not bundled"


@pytest.mark.parametrize(
    ("built", "running"),
    [pytest.param(b, r, id=f"{b}-under-{r}") for b in VERSIONS for r in VERSIONS if b != r],
)
def test_module_refuses_an_interpreter_it_was_not_built_for(built: str, running: str, tmp_path: Path) -> None:
    """_kelvor of one version's wheel, under another version's interpreter (as a bare
    `_kelvor.so`, which every version would load), refuses with the version message."""
    with zipfile.ZipFile(wheel_for(built)) as archive:
        archive.extractall(tmp_path)
    (module,) = tmp_path.glob("_kelvor.cpython-*.so")
    shutil.copy(module, tmp_path / "_kelvor.so")
    probe = (
        "import sys\n"
        f"sys.path.insert(0, {str(tmp_path)!r})\n"
        "try:\n"
        "    import _kelvor\n"
        "except ImportError as e:\n"
        "    print(e)\n"
        "else:\n"
        "    print('imported')\n"
    )
    done = subprocess.run(
        [PYTHONS[running], "-c", probe], capture_output=True, text=True, timeout=60, check=False
    )
    version_string = subprocess.run(
        [PYTHONS[running], "-c", "import sys; print(sys.version)"], capture_output=True, text=True, check=True
    ).stdout.rstrip("\n")
    assert done.returncode == 0, done.stderr
    assert done.stdout == (
        f"Python version mismatch: module was compiled for Python {built}, "
        f"but the interpreter version is incompatible: {version_string}.\n"
    )


def test_every_supported_version_has_a_wheel_and_the_sdist_is_there() -> None:
    wheels = sorted(p.name for p in WHEELHOUSE.glob("kelvor-*.whl"))
    assert len(wheels) == len(VERSIONS), wheels
    assert len(list(WHEELHOUSE.glob("kelvor-*.tar.gz"))) == 1
