// Peak memory and time of saving one big note, stage by stage and whole, in a vault
// holding that note only. The body is the window stress benchmark's: "# Big" and one
// paragraph of 46-byte lines. Each stage reports its peak resident memory above what
// the process held before it (VmHWM after a reset of the peak counter), as a multiple
// of the body. Run it by hand, with the body size in MB (default 100):
//   BIG_NOTE_MB=200 build/bench/big_note_write_bench
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <boost/asio/thread_pool.hpp>
#include <nlohmann/json.hpp>

#include "bench_support.hpp"
#include "scanned_vault.hpp"
#include "synthetic_vault.hpp"
#include "vantorel_core/chunking.hpp"
#include "vantorel_core/history.hpp"
#include "vantorel_core/note_files.hpp"
#include "vantorel_core/parser.hpp"
#include "vantorel_lib/invoke.hpp"
#include "vantorel_lib/vault_session.hpp"

namespace {

namespace fs = std::filesystem;
using bench_support::check;

std::size_t body_bytes() {
  const char* mb = std::getenv("BIG_NOTE_MB");
  return static_cast<std::size_t>(mb != nullptr ? std::atof(mb) : 100.0) * 1024 * 1024;
}

std::string big_body() {
  static constexpr std::string_view kLine = "lorem ipsum dolor sit amet, words words words\n";
  std::string body = "# Big\n\n";
  body.reserve(body_bytes() + kLine.size());
  while (body.size() < body_bytes()) body += kLine;
  return body;
}

long status_kb(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::string key = std::string(field) + ":";
  while (std::getline(in, line)) {
    if (line.starts_with(key)) return std::atol(line.c_str() + key.size());
  }
  return 0;
}

// Peak resident memory of `work` above the resident memory before it.
template <typename Work>
void measure(benchmark::State& state, std::size_t body_size, Work&& work, const std::string& prefix = "") {
  const long before = status_kb("VmRSS");
  std::ofstream("/proc/self/clear_refs") << "5";
  const auto start = std::chrono::steady_clock::now();
  work();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double peak_mb = static_cast<double>(status_kb("VmHWM") - before) / 1024.0;
  state.counters[prefix + "peak_MB"] = peak_mb;
  state.counters[prefix + "x_body"] = peak_mb * 1024 * 1024 / static_cast<double>(body_size);
  state.counters[prefix + "s"] = seconds;
}

void BM_ArgsParse(benchmark::State& state) {
  std::string args = nlohmann::json{{"id", "x"}, {"body", big_body()}}.dump();
  for (auto _ : state) {
    measure(state, args.size(), [&] {
      auto value = nlohmann::json::parse(args);
      std::string().swap(args);
      benchmark::DoNotOptimize(value);
    });
  }
}

void BM_Parse(benchmark::State& state) {
  std::string body = big_body();
  for (auto _ : state) {
    measure(state, body.size(), [&] {
      auto parsed = vantorel_core::parser::parse(body);
      benchmark::DoNotOptimize(parsed);
    });
  }
}

void BM_Chunk(benchmark::State& state) {
  std::string body = big_body();
  for (auto _ : state) {
    measure(state, body.size(), [&] {
      auto chunks = vantorel_core::chunking::chunk_note(body, "Big");
      benchmark::DoNotOptimize(chunks);
    });
  }
}

// The whole command through the dispatcher, the body handed over as a value as the
// window's bridge does; the first save replaces a one-line note, the second its own text.
void BM_NoteWrite(benchmark::State& state) {
  const fs::path root = synthetic_vault::make_temp_home("vantorel-big-note-bench");
  const fs::path vault = fs::canonical(root) / "vault";
  fs::create_directories(vault);
  std::ofstream(vault / "Big.md") << "# Big\n";
  vantorel_lib::state::AppState app;
  auto scanned = scanned_vault::scan_into_new_database(vault, 1);
  app.session = std::make_shared<vantorel_lib::state::VaultSession>(vault, scanned.workspace_dir,
                                                                     std::move(scanned.pool));
  std::string id;
  {
    auto lease = app.session->pool.acquire();
    auto statement = (*lease)->prepare("SELECT id FROM notes WHERE deleted_at IS NULL");
    check(*statement->step(), "note id");
    id = statement->text(0);
  }
  boost::asio::thread_pool tasks(2);
  const vantorel_lib::InvokeServices services{nullptr, &app, nullptr, tasks.get_executor(), tasks.get_executor()};
  int save = 0;
  for (auto _ : state) {
    nlohmann::json args{{"id", id}, {"body", big_body()}};
    const std::size_t size = args["body"].get_ref<const std::string&>().size();
    bool ok = false;
    measure(state, size, [&] {
      std::atomic<bool> done{false};
      vantorel_lib::invoke_handler_with_value(services, "note_write", std::move(args),
                                              [&](vantorel_lib::InvokeAnswer answer) {
                                                ok = answer.ok;
                                                done.store(true, std::memory_order_release);
                                                done.notify_one();
                                              });
      done.wait(false, std::memory_order_acquire);
    }, ++save == 1 ? "first_" : "again_");
    check(ok, "note_write");
  }
  tasks.join();
  app.session.reset();
  fs::remove_all(root);
}

BENCHMARK(BM_ArgsParse)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Parse)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Chunk)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NoteWrite)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
