#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

// Small helpers shared by the benchmark programs.
namespace bench_support {

// Stops the run at a failed set-up step: timing a broken state would measure nothing.
inline void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "bench setup failed: %s\n", what);
    std::abort();
  }
}

// The median and the 90th percentile of per-iteration times (milliseconds) as counters.
inline void report_percentiles(benchmark::State& state, std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  state.counters["p50_ms"] = ms[ms.size() / 2];
  state.counters["p90_ms"] = ms[ms.size() * 9 / 10];
}

}  // namespace bench_support
