#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# Fails when a file of src/ uses a standard name whose header it does not
# include itself, and so builds only while another header happens to bring
# that one in (which changes from one compiler release to the next).
# include-what-you-use reads each file as the build in BUILD_DIR (default
# build) compiles it; what it says a file should add fails the check, what
# it says could go is left alone, and so are its suggestions of a standard
# library's private headers (<bits/...>, <ext/...>, <__...>), which no file
# should include.
set -eu
cd "$(dirname "$0")/.."
build=${1:-build}
report=$build/include-what-you-use.log
iwyu_tool -p "$build" src/*.cpp -- -Xiwyu --no_fwd_decls >"$report" 2>&1 || true
if grep -q ': error:' "$report"; then
  grep ': error:' "$report" >&2
  echo "include-what-you-use could not read every file of src/ (see $report)" >&2
  exit 1
fi
missing=$(awk '
  / should add these lines:$/ { file = $1; adding = 1; next }
  /^$/ || / should remove these lines:$/ { adding = 0 }
  adding && /^#include/ && $2 !~ /^<(bits|ext|__)/ { print file ": " $1 " " $2 }
' "$report")
if [ -n "$missing" ]; then
  echo "these files use names from headers they do not include:" >&2
  echo "$missing" | sed "s|^$PWD/||" >&2
  exit 1
fi
echo "include-what-you-use: every file of src/ includes what it uses"
