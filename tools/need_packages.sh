# SPDX-License-Identifier: BSD-2-Clause
# Sourced by the scripts in tools/: need_packages PACKAGE... makes sure that
# Debian's packages of those names are installed. What is missing is
# installed quietly with apt-get when running as root; otherwise the script
# stops, before building anything, with the command that installs it. On a
# system without dpkg nothing is checked, and the build says what it lacks.
# Also sets the build and the tests to use every processor.

need_packages() {
  command -v dpkg >/dev/null 2>&1 || return 0
  missing=""
  for package in "$@"; do
    dpkg -s "$package" 2>/dev/null | grep -q '^Status: install ok installed' ||
      missing="$missing $package"
  done
  [ -n "$missing" ] || return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "$0: missing Debian packages:$missing" >&2
    echo "install them with: sudo apt-get install$missing" >&2
    exit 1
  fi
  echo "installing:$missing"
  apt-get update -qq
  # shellcheck disable=SC2086
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing >/dev/null
}

# The major version of the clang on PATH, which names the packages of its
# runtimes (libclang-rt-14-dev on Debian 12, libclang-rt-19-dev on 13).
clang_major_version() {
  clang --version | sed -n 's/.*clang version \([0-9][0-9]*\).*/\1/p' | head -n 1
}

# nproc counts only the processors this process may run on.
processors=$(nproc 2>/dev/null || getconf _NPROCESSORS_ONLN 2>/dev/null || echo 2)
export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$processors}"
export CTEST_PARALLEL_LEVEL="${CTEST_PARALLEL_LEVEL:-$processors}"
