// The link graph command through the dispatcher on the synthetic vault (10,000 notes,
// about five links and three tags each), timed from the call to the JSON answer:
//   - cold: the session's graph dropped before every call, so both queries run;
//   - cached: the graph kept, so a call costs a copy and the answer's JSON;
//   - the two queries alone, to take the cold figure apart.
// Run it by hand:
//   build/bench/graph_command_bench
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include <boost/asio/thread_pool.hpp>

#include "bench_support.hpp"
#include "session_vault.hpp"
#include "synthetic_vault.hpp"
#include "vantorel_core/graph.hpp"
#include "vantorel_lib/invoke.hpp"
#include "vantorel_lib/vault_session.hpp"

namespace {

namespace fs = std::filesystem;
using bench_support::check;
using Clock = std::chrono::steady_clock;

struct BenchVault {
  vantorel_lib::state::AppState state;
  boost::asio::thread_pool tasks{4};

  BenchVault() {
    session_vault::open_synthetic(state, "vantorel-graph-command-bench");
  }

  // One invocation of graph_data through the dispatcher; the answer's size in bytes.
  std::size_t invoke_graph_data() {
    const vantorel_lib::InvokeServices services{nullptr, &state, nullptr, tasks.get_executor(), {}};
    std::atomic<bool> done{false};
    std::size_t answer_bytes = 0;
    bool ok = false;
    vantorel_lib::invoke_handler(services, "graph_data", "{}", [&](vantorel_lib::InvokeAnswer answer) {
      ok = answer.ok;
      answer_bytes = answer.json.size();
      done.store(true, std::memory_order_release);
      done.notify_one();
    });
    done.wait(false, std::memory_order_acquire);
    check(ok, "graph_data");
    return answer_bytes;
  }

  void drop_cached_graph() {
    auto& cache = *state.session->graph_cache;
    std::unique_lock lock(cache.lock);
    cache.graph.reset();
  }
};

BenchVault& bench_vault() {
  static BenchVault vault;
  return vault;
}

// CPU time of the whole process: the call runs on a pool thread, and on a loaded machine
// the wall-clock figure mostly measures the wait for a core.
double process_cpu_ms() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto ms = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
  };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Wall-clock p50/p90 and the median CPU time per call; `body` returns the answer's size.
// `prepare` runs before each call, outside the figures.
template <class P, class F>
void timed(benchmark::State& state, P&& prepare, F&& body) {
  std::vector<double> ms;
  std::vector<double> cpu;
  std::size_t bytes = 0;
  for (auto _ : state) {
    prepare();
    const double cpu_start = process_cpu_ms();
    const auto start = Clock::now();
    bytes = body();
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    cpu.push_back(process_cpu_ms() - cpu_start);
  }
  std::sort(cpu.begin(), cpu.end());
  state.counters["cpu_p50_ms"] = cpu[cpu.size() / 2];
  if (bytes > 0) state.counters["answer_kib"] = static_cast<double>(bytes) / 1024.0;
  bench_support::report_percentiles(state, std::move(ms));
}

void BM_GraphDataCold(benchmark::State& state) {
  BenchVault& vault = bench_vault();
  timed(
      state, [&] { vault.drop_cached_graph(); }, [&] { return vault.invoke_graph_data(); });
}
BENCHMARK(BM_GraphDataCold)->Iterations(30)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GraphDataCached(benchmark::State& state) {
  BenchVault& vault = bench_vault();
  vault.invoke_graph_data();
  timed(
      state, [] {}, [&] { return vault.invoke_graph_data(); });
}
BENCHMARK(BM_GraphDataCached)->Iterations(100)->Unit(benchmark::kMillisecond)->UseRealTime();

// The part of the cold figure that is the two queries and the rows they build.
void BM_GraphFetchOnly(benchmark::State& state) {
  BenchVault& vault = bench_vault();
  timed(
      state, [] {},
      [&] {
        auto graph = vantorel_core::graph::fetch(vault.state.session->pool);
        check(graph.has_value(), "graph::fetch");
        return std::size_t{0};
      });
}
BENCHMARK(BM_GraphFetchOnly)->Iterations(30)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
