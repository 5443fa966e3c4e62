// Opening a vault in the desktop application, on the synthetic vault of 10,000 notes:
//   - open_or_create_session of the indexed vault until the first full notes::list
//     answer, with the reconcile running behind,
//   - reconcile_vault with nothing changed,
//   - the first opening of the fresh vault (index built inside the opening), next to the
//     bare full_scan of the fresh vault and the full-text back-fill that follows it.
// Run it pinned: taskset -c 0-1 build/bench/session_bench

#include <benchmark/benchmark.h>

#include <mutex>
#include <shared_mutex>

#include <boost/asio/thread_pool.hpp>

#include "synthetic_vault.hpp"
#include "vantorel_core/fts.hpp"
#include "vantorel_core/indexer.hpp"
#include "vantorel_core/notes.hpp"
#include "vantorel_core/workspace.hpp"
#include "vantorel_lib/vault_open.hpp"

namespace {

namespace fs = std::filesystem;
using namespace vantorel_core;
using bench_support::check;
using synthetic_vault::kNotes;

class SilentApp final : public vantorel_lib::AppHandle {
 public:
  void emit(std::string_view, std::string_view) override {}
};

struct SessionVault {
  fs::path root;
  fs::path vault;
  fs::path workspace_dir;

  SessionVault() {
    root = synthetic_vault::make_temp_home("vantorel-session-bench");
    vault = root / "vault";
    fs::create_directories(vault);
    synthetic_vault::VaultGenerator(42).write(vault);
    vault = fs::canonical(vault);
    auto ws = workspace::Workspace::resolve(vault);
    check(ws.has_value(), "workspace");
    workspace_dir = ws->dir;
  }
  ~SessionVault() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
  void forget_index() {
    std::error_code ignored;
    fs::remove_all(workspace_dir, ignored);
  }
};

SessionVault& shared_vault() {
  static SessionVault vault;
  return vault;
}

// An application state with its own runtime; closes the session when done.
struct Desktop {
  boost::asio::thread_pool runtime{2};
  SilentApp app;
  vantorel_lib::state::AppState state;

  Desktop() { state.runtime = runtime.get_executor(); }
  ~Desktop() {
    {
      std::unique_lock lock(state.lock);
      vantorel_lib::commands::close_session_locked(state);
    }
    runtime.join();
  }
  vantorel_lib::ipc::VaultStatus open(const fs::path& vault) {
    auto status = vantorel_lib::commands::open_or_create_session(app, state, vault, false);
    check(status.has_value(), "open_or_create_session");
    return *status;
  }
  db::Pool pool() {
    std::shared_lock lock(state.lock);
    return state.session->pool;
  }
};

void ensure_indexed(SessionVault& v) {
  if (fs::exists(v.workspace_dir / "meta.db")) return;
  Desktop desktop;
  check(desktop.open(v.vault).note_count == kNotes, "first opening");
}

void BM_OpenIndexedUntilFirstList(benchmark::State& state) {
  auto& v = shared_vault();
  ensure_indexed(v);
  for (auto _ : state) {
    state.PauseTiming();
    auto desktop = std::make_unique<Desktop>();
    state.ResumeTiming();
    desktop->open(v.vault);
    auto rows = notes::list(desktop->pool(), notes::SortOrder::UpdatedDesc, 0, 0);
    check(rows.has_value() && rows->size() == static_cast<std::size_t>(kNotes), "notes::list");
    state.PauseTiming();
    desktop.reset();  // waits for the background reconcile
    state.ResumeTiming();
  }
}

void BM_ReconcileUnchanged(benchmark::State& state) {
  auto& v = shared_vault();
  ensure_indexed(v);
  Desktop desktop;
  desktop.open(v.vault);
  const db::Pool pool = desktop.pool();
  for (auto _ : state) vantorel_lib::commands::reconcile_vault(pool, v.vault);
}

void BM_FirstOpeningFresh(benchmark::State& state) {
  auto& v = shared_vault();
  for (auto _ : state) {
    state.PauseTiming();
    v.forget_index();
    auto desktop = std::make_unique<Desktop>();
    state.ResumeTiming();
    check(desktop->open(v.vault).note_count == kNotes, "opening");
    state.PauseTiming();
    desktop.reset();
    state.ResumeTiming();
  }
}

// A new, migrated database for the vault, its previous index gone.
db::Pool empty_database(SessionVault& v) {
  v.forget_index();
  auto ws = workspace::Workspace::resolve(v.vault);
  check(ws.has_value() && ws->create_folders().has_value(), "workspace");
  auto pool = db::open_pool(*ws);
  check(pool.has_value() && db::migrate(*pool).has_value(), "database");
  return std::move(*pool);
}

void BM_FullScanFreshBare(benchmark::State& state) {
  auto& v = shared_vault();
  for (auto _ : state) {
    state.PauseTiming();
    db::Pool pool = empty_database(v);
    state.ResumeTiming();
    auto report = indexer::full_scan(pool, v.vault);
    check(report.has_value() && report->inserted == kNotes, "full_scan");
  }
}

// The one-time full-text back-fill that the first reconcile of a new database runs
// after its scan, which already wrote every note's full-text row.
void BM_FtsBackfillAfterFreshScan(benchmark::State& state) {
  auto& v = shared_vault();
  for (auto _ : state) {
    state.PauseTiming();
    db::Pool pool = empty_database(v);
    check(indexer::full_scan(pool, v.vault).has_value(), "full_scan");
    state.ResumeTiming();
    auto written = fts::backfill_if_needed(pool);
    check(written.has_value() && *written == static_cast<std::uint32_t>(kNotes), "backfill");
  }
}

}  // namespace

BENCHMARK(BM_OpenIndexedUntilFirstList)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ReconcileUnchanged)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FullScanFreshBare)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_FirstOpeningFresh)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_FtsBackfillAfterFreshScan)->Unit(benchmark::kMillisecond)->Iterations(2);
