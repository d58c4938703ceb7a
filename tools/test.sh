#!/bin/sh
# Every test: the suite in the normal build; a bounded run of each fuzz
# target from its corpus; the manual page checked with mandoc and src/ with
# the .clang-tidy checks; the end-to-end tests on a build with clang and
# libc++ limited to POSIX; and the suite again under AddressSanitizer and
# UndefinedBehaviorSanitizer, built with gcc and with clang.
# FUZZ_SECONDS sets the length of each fuzz run (default 60; 0 skips them).
set -eu
cd "$(dirname "$0")/.."
fuzz_seconds=${FUZZ_SECONDS:-60}

cmake --workflow --preset test

if [ "$fuzz_seconds" -gt 0 ]; then
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz
  for target in json_reader listing_dot; do
    work=build/fuzz/corpus-$target
    mkdir -p "$work"
    echo "fuzzing $target for $fuzz_seconds seconds"
    "build/fuzz/${target}_fuzzer" -max_total_time="$fuzz_seconds" -print_final_stats=1 \
      -dict="fuzz/$target.dict" -artifact_prefix="build/fuzz/$target-" \
      "$work" "fuzz/corpus/$target" 2>"build/fuzz/$target.log" ||
      { tail -60 "build/fuzz/$target.log"; exit 1; }
    grep -E "stat::number_of_executed_units|Done" "build/fuzz/$target.log" | tail -2
  done
fi

mandoc -Tlint -Wwarning pkgdot.1
clang-tidy -p build --quiet src/*.cpp >build/clang-tidy.log 2>&1 ||
  { cat build/clang-tidy.log; exit 1; }

# The program built with clang against libc++ and with only POSIX.1-2008
# declared, so that the portable fallbacks are built, and run through every
# end-to-end test.
cmake --preset portable >/dev/null
cmake --build --preset portable
PKGDOT_UNDER_TEST="$PWD/build/portable/pkgdot" ctest --preset default -R 'Pkgdot|Progress'

cmake --workflow --preset sanitize
cmake --workflow --preset sanitize-clang
