// The vault view's note list through the dispatcher on the synthetic vault (10,000
// notes): `notes_list` with limit 0, timed from the call to the JSON answer. Run it by
// hand: build/bench/note_commands_bench
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/thread_pool.hpp>

#include "bench_support.hpp"
#include "session_vault.hpp"
#include "synthetic_vault.hpp"
#include "vantorel_lib/invoke.hpp"
#include "vantorel_lib/vault_session.hpp"

namespace {

namespace fs = std::filesystem;
using bench_support::check;
using Clock = std::chrono::steady_clock;

struct BenchVault {
  vantorel_lib::state::AppState state;
  boost::asio::thread_pool tasks{2};

  BenchVault() {
    session_vault::open_synthetic(state, "vantorel-note-commands-bench");
  }
  ~BenchVault() { tasks.join(); }

  vantorel_lib::InvokeServices services() {
    return vantorel_lib::InvokeServices{nullptr, &state, nullptr, tasks.get_executor(), tasks.get_executor()};
  }
};

BenchVault& bench_vault() {
  static BenchVault vault;
  return vault;
}

// One invocation, waited for; the answer's JSON text is checked to be a full list.
void invoke_and_wait(BenchVault& vault, std::string_view name, std::string_view args) {
  std::atomic<bool> done{false};
  vantorel_lib::InvokeAnswer answer;
  check(vantorel_lib::invoke_handler(vault.services(), name, std::string(args),
                                     [&](vantorel_lib::InvokeAnswer a) {
                                       answer = std::move(a);
                                       done.store(true, std::memory_order_release);
                                       done.notify_one();
                                     }),
        "command");
  done.wait(false, std::memory_order_acquire);
  check(answer.ok && answer.json.size() > 1'000'000, "a full answer");
  benchmark::DoNotOptimize(answer.json.data());
}

void BM_NotesListAll(benchmark::State& state) {
  BenchVault& vault = bench_vault();
  std::vector<double> ms;
  for (auto _ : state) {
    const auto start = Clock::now();
    invoke_and_wait(vault, "notes_list", R"({"sort":"UpdatedDesc","limit":0,"offset":0})");
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  bench_support::report_percentiles(state, std::move(ms));
}
BENCHMARK(BM_NotesListAll)->Iterations(100)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
