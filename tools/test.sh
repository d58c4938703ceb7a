#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# Every test, after installing what they need where it is missing: the
# suite in the normal build; a bounded run of each fuzz target from its
# corpus; the manual page checked with mandoc, and src/ with the .clang-tidy
# checks and include-what-you-use; a build with clang and libc++ and the
# portable fallbacks, checked to call nothing beyond POSIX.1-2008 and run
# through every end-to-end test; the suite again under AddressSanitizer and
# UndefinedBehaviorSanitizer, built with gcc and with clang; and each
# benchmark once at a tiny size, so that they keep building and running;
# and the source release, cut as a releaser would cut it, then built,
# installed and tested as the port does.
# The normal build comes first, on every processor; the stages after it run
# side by side and share the processors, each into its own log. A line is
# printed as each stage ends, and the logs when all have ended.
# FUZZ_SECONDS sets the length of each fuzz run (default 60; 0 skips them).
set -eu
cd "$(dirname "$0")/.."
. tools/need_packages.sh
need_packages cmake g++ make clang libgtest-dev libgmock-dev graphviz rapidjson-dev \
  libc++-dev libc++abi-dev mandoc clang-tidy iwyu libbenchmark-dev libsimdjson-dev python3 \
  valgrind bash bash-completion zsh fish bmake
# The sanitizer and libFuzzer runtimes are packaged per clang release.
need_packages "libclang-rt-$(clang_major_version)-dev"
fuzz_seconds=${FUZZ_SECONDS:-60}

stage_suite() {
  ctest --preset default
}

stage_fuzz() {
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz
  for target in json_reader listing_dot; do
    work=build/fuzz/corpus-$target
    mkdir -p "$work"
    "build/fuzz/${target}_fuzzer" -max_total_time="$fuzz_seconds" -print_final_stats=1 \
      -dict="fuzz/$target.dict" -artifact_prefix="build/fuzz/$target-" \
      "$work" "fuzz/corpus/$target" >"build/fuzz/$target.log" 2>&1 &
  done
  wait
  status=0
  for target in json_reader listing_dot; do
    echo "fuzzed $target for $fuzz_seconds seconds:"
    if grep -q "^Done" "build/fuzz/$target.log"; then
      grep -E "stat::number_of_executed_units|^Done" "build/fuzz/$target.log" | tail -2
    else
      tail -60 "build/fuzz/$target.log"
      status=1
    fi
  done
  return $status
}

stage_lint() {
  mandoc -Tlint -Wwarning pkgdot.1
  tools/check_includes.sh build
  clang-tidy -p build --quiet src/*.cpp >build/clang-tidy.log 2>&1 ||
    { cat build/clang-tidy.log; return 1; }
  echo "mandoc and clang-tidy: clean"
}

# The program built with clang against libc++, with the fallbacks in place
# of pipe2 and closefrom; checked to call nothing beyond POSIX.1-2008 and
# those two, and run through every end-to-end test.
stage_portable() {
  cmake --preset portable >/dev/null
  cmake --build --preset portable
  tools/check_symbols.sh build/portable
  # The test program itself, not ctest, which the suite stage runs in the
  # same folder at the same time.
  PKGDOT_UNDER_TEST="$PWD/build/portable/pkgdot" build/pkgdot_tests --gtest_filter='Pkgdot*:Progress*'
}

stage_sanitize() {
  cmake --workflow --preset sanitize
}

stage_sanitize_clang() {
  cmake --workflow --preset sanitize-clang
}

stage_release() {
  tools/check_release.sh
}

stage_bench() {
  tools/bench.sh --smoke
}

cmake --preset default
cmake --build --preset default

# The suite last, so that the output ends with its summary.
stages="lint portable release sanitize sanitize_clang bench suite"
[ "$fuzz_seconds" -gt 0 ] && stages="fuzz $stages"
count=$(echo $stages | wc -w)
# The stages share the processors rather than each taking them all.
share=$((processors / count))
[ "$share" -ge 1 ] || share=1
export CMAKE_BUILD_PARALLEL_LEVEL="$share" CTEST_PARALLEL_LEVEL="$share"
mkdir -p build/logs
echo "running $count stages side by side, $share processors each; logs in build/logs/"
for stage in $stages; do
  (
    started=$(date +%s)
    # In the background, so that set -e holds inside the stage, as it
    # would not in the condition of an if or a ||.
    (set -eu; "stage_$stage") >"build/logs/$stage.log" 2>&1 &
    status=passed
    wait $! || status=FAILED
    echo "stage $stage: $status in $(($(date +%s) - started)) s"
    [ "$status" = passed ]
  ) &
  eval "pid_$stage=$!"
done
failed=""
for stage in $stages; do
  eval "pid=\$pid_$stage"
  wait "$pid" || failed="$failed $stage"
done
for stage in $stages; do
  echo "==== $stage"
  cat "build/logs/$stage.log"
done
if [ -n "$failed" ]; then
  echo "failed:$failed" >&2
  exit 1
fi
