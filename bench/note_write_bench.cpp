// note_write through the dispatcher on the synthetic vault (10,000 notes), no model:
// each save replaces a note's file with a new 5 KB body (written and flushed to disk),
// keeps the replaced text as a version and re-indexes the note. Every save changes
// the text, so the re-index is a full one. Run it by hand:
//   build/bench/note_write_bench
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/thread_pool.hpp>
#include <nlohmann/json.hpp>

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
  synthetic_vault::VaultGenerator generator{42};
  std::vector<std::string> note_ids;

  BenchVault() {
    session_vault::open_synthetic(state, "vantorel-note-write-bench", generator);
    auto lease = state.session->pool.acquire();
    auto statement = (*lease)->prepare("SELECT id FROM notes WHERE deleted_at IS NULL ORDER BY path");
    while (*statement->step()) note_ids.push_back(statement->text(0));
  }
};

void BM_NoteWrite5KB(benchmark::State& state) {
  static BenchVault vault;
  boost::asio::thread_pool tasks(2);
  const vantorel_lib::InvokeServices services{nullptr, &vault.state, nullptr, tasks.get_executor(),
                                              tasks.get_executor()};
  std::vector<double> ms;
  std::size_t next = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string& id = vault.note_ids[(next * 7919) % vault.note_ids.size()];
    const std::string args =
        nlohmann::json{{"id", id}, {"body", vault.generator.note(static_cast<int>(next % 1000), 5 * 1024)}}.dump();
    ++next;
    state.ResumeTiming();

    std::atomic<bool> done{false};
    bool ok = false;
    const auto start = Clock::now();
    vantorel_lib::invoke_handler(services, "note_write", args, [&](vantorel_lib::InvokeAnswer answer) {
      ok = answer.ok;
      done.store(true, std::memory_order_release);
      done.notify_one();
    });
    done.wait(false, std::memory_order_acquire);
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    check(ok, "note_write");
  }
  tasks.join();
  bench_support::report_percentiles(state, std::move(ms));
}
BENCHMARK(BM_NoteWrite5KB)->Iterations(300)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
