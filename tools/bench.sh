#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# The benchmarks, after installing what they need where it is missing
# (Google Benchmark, simdjson, RapidJSON, Python): builds the bench preset
# and runs the whole-run benchmark, the JSON reader beside RapidJSON and
# simdjson, and the inversion and DOT writing, with the settings that the
# README's figures were taken with.
# --smoke runs each once at a tiny size, to check that they build and run;
# it measures nothing.
set -eu
cd "$(dirname "$0")/.."
. tools/need_packages.sh
need_packages cmake g++ make libbenchmark-dev libsimdjson-dev rapidjson-dev python3
smoke=no
[ "${1:-}" = "--smoke" ] && smoke=yes

cmake --preset bench >/dev/null
cmake --build --preset bench
build=build/bench
if [ "$smoke" = yes ]; then
  export PKGDOT_BENCH_SMALL=1
  python3 bench/whole_run.py "$build" --runs 1 --sizes 5,10 --memory-size 5 --large-record 0.01 --memory-records 0.01
  "$build/bench/json_bench" --benchmark_min_time=0.001
  "$build/bench/graph_bench" --benchmark_min_time=0.001
else
  python3 bench/whole_run.py "$build"
  "$build/bench/json_bench" --benchmark_repetitions=7 --benchmark_report_aggregates_only
  "$build/bench/graph_bench"
fi
