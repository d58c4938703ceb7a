// SPDX-License-Identifier: BSD-2-Clause
// Inversion and DOT writing of a large dependency table: 100,000 packages,
// 1,000,000 edges.

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "benchmark/benchmark.h"
#include "dependency_table.h"
#include "graph_writer.h"

namespace {

// Built on the first call and shared by both benchmarks. Each takes its reference before its
// timing loop, so building the table is not measured.
const DependencyTable& large_table() {
  static const DependencyTable table = [] {
    DependencyTable t;
    // The fixed seed gives the same table on every run, so timings can be compared.
    std::mt19937 random(1);
    // PKGDOT_BENCH_SMALL in the environment: a hundred packages, a check
    // that the benchmark runs.
    const char* small = getenv("PKGDOT_BENCH_SMALL");
    const int packages = small && *small ? 100 : 100000;
    for (int i = 0; i < packages; ++i) {
      std::vector<PackageName> deps;
      for (int d = 0; d < 10; ++d) deps.push_back("package-" + std::to_string(random() % packages));
      std::sort(deps.begin(), deps.end());
      deps.erase(std::unique(deps.begin(), deps.end()), deps.end());
      // Each pass replaces one lost duplicate and sorts again, since unique drops only adjacent
      // equals. This ends only because there are at least ten names to draw from.
      while (deps.size() < 10) {  // exactly ten distinct, so 1,000,000 edges
        deps.push_back("package-" + std::to_string(random() % packages));
        std::sort(deps.begin(), deps.end());
        deps.erase(std::unique(deps.begin(), deps.end()), deps.end());
      }
      // Dependencies are drawn from the same index range, so each one is also a key; a package may
      // list itself.
      t["package-" + std::to_string(i)] = std::move(deps);
    }
    return t;
  }();
  return table;
}

void BM_invert_dependencies(benchmark::State& state) {
  const DependencyTable& table = large_table();
  for (auto _ : state) benchmark::DoNotOptimize(invert_dependencies(table));
  // Inverted rate, time divided by edges: 10 iterations over 100,000 packages are 10,000,000
  // edges, and 0.5 s for them gives 5e-8 s, or 50 ns.
  state.counters["ns_per_edge"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * 10 * large_table().size(),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_write_graph(benchmark::State& state) {
  const DependencyTable& table = large_table();
  // The null device discards the text, keeping disk speed out of the timing.
  int fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
  std::string error;
  for (auto _ : state) {
    if (!write_graph(table, fd, &error)) state.SkipWithError(error.c_str());
  }
  close(fd);
  state.counters["ns_per_edge"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * 10 * large_table().size(),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_invert_dependencies)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_write_graph)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
