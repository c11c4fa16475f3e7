# Shell helpers shared by tools/dev.sh and bench/run.sh (sourced, not run).

# Prints the path of a CPython 3.13 interpreter: $KELVOR_PYTHON, then PATH,
# pyenv and the usual system places.
find_python() {
  local c
  for c in "${KELVOR_PYTHON:-}" python3.13 /root/.pyenv/versions/3.13*/bin/python3.13 \
           /usr/local/bin/python3.13 /usr/bin/python3.13; do
    [ -n "$c" ] || continue
    if command -v "$c" >/dev/null 2>&1 &&
       "$c" -c 'import sys; sys.exit(sys.version_info[:2] != (3, 13))' 2>/dev/null; then
      command -v "$c"; return 0
    fi
  done
  echo "CPython 3.13 not found (set KELVOR_PYTHON)" >&2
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
