#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# Fails when the program in BUILD_DIR (default build/portable) calls a C
# library function that tools/posix_functions.txt does not list, that is
# one beyond POSIX.1-2008 and the guarded extras. It reads the program's
# undefined symbols, so it sees what the code calls whatever the headers of
# this system declare. Names that begin with an underscore are the
# implementation's own (the C++ runtime and its mangled names, the start-up
# code, errno's accessor) and are not checked.
set -eu
export LC_ALL=C  # the byte order that sort and comm agree on
cd "$(dirname "$0")/.."
program=${1:-build/portable}/pkgdot
allowed=$(mktemp)
trap 'rm -f "$allowed"' EXIT
grep -v '^#' tools/posix_functions.txt | sort -u >"$allowed"
called=$(nm -u "$program" | awk '{ print $NF }' | sed 's/@.*//' | grep -v '^_' | sort -u)
[ -n "$called" ] || { echo "no C library calls found in $program" >&2; exit 1; }
extra=$(echo "$called" | comm -23 - "$allowed")
if [ -n "$extra" ]; then
  echo "$program calls functions beyond POSIX.1-2008 and the guarded extras:" >&2
  echo "$extra" >&2
  exit 1
fi
echo "$program calls $(echo "$called" | wc -l | tr -d ' ') C library functions, all POSIX.1-2008 or guarded"
