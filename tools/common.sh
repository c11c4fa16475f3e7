# Shell helpers shared by tools/dev.sh and bench/run.sh (sourced, not run).

# find_python [3.X]: prints the path of a CPython 3.X interpreter (default 3.13,
# the one the development environment uses): $KELVOR_PYTHON for the default, then
# PATH, pyenv's versions and the usual system places.
find_python() {
  local want=${1:-3.13} pyenv_root c
  pyenv_root=$(pyenv root 2>/dev/null || echo "${PYENV_ROOT:-$HOME/.pyenv}")
  local env_choice=""
  [ $# -eq 0 ] && env_choice=${KELVOR_PYTHON:-}
  for c in "$env_choice" "python$want" "$pyenv_root"/versions/"$want".*/bin/"python$want" \
           "/usr/local/bin/python$want" "/usr/bin/python$want"; do
    [ -n "$c" ] || continue
    if command -v "$c" >/dev/null 2>&1 &&
       "$c" -c "import sys; sys.exit(sys.version_info[:2] != tuple(map(int, '$want'.split('.'))))" 2>/dev/null; then
      # the interpreter itself, not a launcher (pyenv's shims) that a narrower PATH would lose
      "$c" -c 'import sys; print(sys.executable)'; return 0
    fi
  done
  echo "CPython $want not found${env_choice:+ (KELVOR_PYTHON=$env_choice is not it)}; set KELVOR_PYTHON or install it" >&2
  return 1
}

# need_apt HEADER PACKAGE: installs the Debian package when HEADER is missing
# (as root; otherwise says what to install and fails).
need_apt() {
  [ -f "$1" ] && return 0
  if [ "$(id -u)" = 0 ]; then
    apt-get update -q && DEBIAN_FRONTEND=noninteractive apt-get install -y -q "$2"
  else
    echo "$1 missing; install $2" >&2; return 1
  fi
}

# Every CMake build of the core compiles the same sources with the same flags
# (the C++ tests, the .venv package, one wheel per CPython): with ccache each is
# compiled once, and a rebuild after switching branches compiles only what
# changed. Takes effect in build directories configured after the call; without
# ccache installed, the builds run as they are.
compiler_cache() {
  command -v ccache >/dev/null 2>&1 || return 0
  export CMAKE_CXX_COMPILER_LAUNCHER=ccache CCACHE_DIR=$PWD/build/ccache
  export CMAKE_BUILD_PARALLEL_LEVEL=${KELVOR_JOBS:-2}
}
