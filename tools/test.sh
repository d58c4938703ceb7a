#!/bin/sh
# Every test: the suite in the normal build, a bounded run of each fuzz
# target from its corpus, and the suite again under AddressSanitizer and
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

cmake --workflow --preset sanitize
cmake --workflow --preset sanitize-clang
