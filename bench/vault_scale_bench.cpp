// Whole-vault commands and assistant searches on a vault of 38,000 short pages in 40
// folders (bench/short_pages_vault.hpp), each beside its same-run reference:
//   - notes_list (limit 0), graph_data (cache dropped), vault_tags, vault_folders and
//     vault_image_basenames through the dispatcher, from the call to the answer's JSON
//     text; references: the bare SELECT of the listed columns, a bare GROUP BY over the
//     tags, and a bare readdir walk of the vault's folders;
//   - the MCP tool search_notes (no model: the keyword leg) over 30 mixed queries, p50,
//     against the same full-text queries on a bare FTS5 table in the same database;
//     the same queries scoped by path_prefix; filter-only searches by a rare and a
//     common tag.
// The database is filled by a full scan, which gathers the planner's statistics.
// Run it by hand:
//   build/bench/vault_scale_bench
#include <benchmark/benchmark.h>

#include <dirent.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include <boost/asio/thread_pool.hpp>

#include "bench_support.hpp"
#include "scanned_vault.hpp"
#include "short_pages_vault.hpp"
#include "synthetic_vault.hpp"
#include "vantorel_core/fts.hpp"
#include "vantorel_lib/invoke.hpp"
#include "vantorel_lib/vault_session.hpp"
#include "vantorel_mcp/server.hpp"

namespace {

namespace fs = std::filesystem;
namespace db = vantorel_core::db;
using bench_support::check;
using Clock = std::chrono::steady_clock;
using vantorel_mcp::Json;

struct BenchVault {
  fs::path home;
  fs::path vault;
  vantorel_lib::state::AppState state;
  boost::asio::thread_pool tasks{4};
  std::shared_ptr<vantorel_mcp::server::VaultMcpState> mcp;

  BenchVault() {
    home = synthetic_vault::make_temp_home("vantorel-vault-scale-bench");
    vault = fs::canonical(home) / "vault";
    fs::create_directories(vault);
    short_pages_vault::ShortPagesGenerator generator(42);
    const auto bytes = generator.write(vault);
    auto scanned = scanned_vault::scan_into_new_database(vault, short_pages_vault::kNotes);
    std::fprintf(stderr, "bench vault: %d notes, %.1f MB of Markdown\n", short_pages_vault::kNotes,
                 static_cast<double>(bytes) / 1e6);
    // The reference table: the same indexed texts in an FTS5 table of its own.
    auto filled = db::with_connection(scanned.pool, [](db::Connection& conn) {
      return conn.execute_script(
          "CREATE VIRTUAL TABLE bench_bare_fts USING fts5(title, body, tags);"
          "INSERT INTO bench_bare_fts (rowid, title, body, tags) SELECT rowid, title, body, tags FROM notes_fts;");
    });
    check(filled.has_value(), "bare FTS5 table");
    state.session = std::make_shared<vantorel_lib::state::VaultSession>(vault, scanned.workspace_dir, scanned.pool);
    mcp = std::make_shared<vantorel_mcp::server::VaultMcpState>(std::nullopt, std::nullopt, vault,
                                                                std::move(scanned.pool));
  }
  ~BenchVault() {
    state.session.reset();
    mcp.reset();
    // VANTOREL_BENCH_KEEP=1 keeps the vault and its database for a look at the plans.
    if (std::getenv("VANTOREL_BENCH_KEEP") != nullptr) {
      std::fprintf(stderr, "kept: %s\n", home.c_str());
      return;
    }
    std::error_code ignored;
    fs::remove_all(home, ignored);
  }

  // One invocation through the dispatcher; the answer's size in bytes.
  std::size_t invoke(const char* name, const char* args) {
    const vantorel_lib::InvokeServices services{nullptr, &state, nullptr, tasks.get_executor(), tasks.get_executor()};
    std::atomic<bool> done{false};
    std::size_t answer_bytes = 0;
    bool ok = false;
    vantorel_lib::invoke_handler(services, name, args, [&](vantorel_lib::InvokeAnswer answer) {
      ok = answer.ok;
      answer_bytes = answer.json.size();
      done.store(true, std::memory_order_release);
      done.notify_one();
    });
    done.wait(false, std::memory_order_acquire);
    check(ok, name);
    return answer_bytes;
  }

  void drop_cached_graph() {
    auto& cache = *state.session->graph_cache;
    std::unique_lock lock(cache.lock);
    cache.graph.reset();
  }

  // Rows of a bare statement, counted.
  std::size_t bare_rows(const char* sql) {
    std::size_t rows = 0;
    auto done = db::with_connection(state.session->pool, [&](db::Connection& conn) -> vantorel_core::Result<void> {
      auto stmt = conn.prepare(sql);
      if (!stmt) return vantorel_core::fail(std::move(stmt).error());
      for (;;) {
        auto row = stmt->step();
        if (!row) return vantorel_core::fail(std::move(row).error());
        if (!*row) return {};
        ++rows;
      }
    });
    check(done.has_value(), sql);
    return rows;
  }

  // search_notes as the MCP dispatcher calls it, without the transport.
  std::size_t mcp_search(const Json& arguments) {
    const vantorel_mcp::server::VaultMcp server(mcp);
    auto answer = server.call_tool(Json{{"name", "search_notes"}, {"arguments", arguments}});
    check(answer.has_value() && !answer->value("isError", false), "search_notes");
    return answer->dump().size();
  }

  // The same full-text query on the bare table: MATCH, bm25 order, the tool's pool size.
  std::size_t bare_fts(const std::string& query) {
    const std::string expression = vantorel_core::fts::build_match_expression(query);
    std::size_t rows = 0;
    auto done = db::with_connection(state.session->pool, [&](db::Connection& conn) -> vantorel_core::Result<void> {
      auto stmt = conn.prepare(
          "SELECT rowid, bm25(bench_bare_fts, 3.0, 1.0, 2.5) AS s FROM bench_bare_fts WHERE bench_bare_fts MATCH ? "
          "ORDER BY s LIMIT 100");
      if (!stmt) return vantorel_core::fail(std::move(stmt).error());
      stmt->bind(1, expression);
      for (;;) {
        auto row = stmt->step();
        if (!row) return vantorel_core::fail(std::move(row).error());
        if (!*row) return {};
        ++rows;
      }
    });
    check(done.has_value(), "bare fts");
    return rows;
  }
};

BenchVault& bench_vault() {
  static BenchVault vault;
  return vault;
}

// Wall-clock p50/p90 of per-call times; `body` returns a size reported as answer_kib.
template <class P, class F>
void timed(benchmark::State& state, P&& prepare, F&& body) {
  std::vector<double> ms;
  std::size_t bytes = 0;
  for (auto _ : state) {
    prepare();
    const auto start = Clock::now();
    bytes = body();
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  state.counters["answer_kib"] = static_cast<double>(bytes) / 1024.0;
  bench_support::report_percentiles(state, std::move(ms));
}

template <class F>
void timed(benchmark::State& state, F&& body) {
  timed(state, [] {}, std::forward<F>(body));
}

void BM_NotesListAll(benchmark::State& state) {
  auto& vault = bench_vault();
  timed(state, [&] { return vault.invoke("notes_list", R"({"sort":"UpdatedDesc","limit":0,"offset":0})"); });
}
BENCHMARK(BM_NotesListAll)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BareNoteRows(benchmark::State& state) {
  auto& vault = bench_vault();
  timed(state, [&] {
    return vault.bare_rows(
        "SELECT id, path, title, excerpt, created_at, updated_at, word_count, cover_url, starred FROM notes "
        "WHERE deleted_at IS NULL ORDER BY updated_at DESC, path");
  });
}
BENCHMARK(BM_BareNoteRows)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GraphDataCold(benchmark::State& state) {
  auto& vault = bench_vault();
  timed(state, [&] { vault.drop_cached_graph(); }, [&] { return vault.invoke("graph_data", "{}"); });
}
BENCHMARK(BM_GraphDataCold)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_VaultTags(benchmark::State& state) {
  auto& vault = bench_vault();
  timed(state, [&] { return vault.invoke("vault_tags", "{}"); });
}
BENCHMARK(BM_VaultTags)->Iterations(50)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BareTagGroupBy(benchmark::State& state) {
  auto& vault = bench_vault();
  timed(state, [&] { return vault.bare_rows("SELECT tag, COUNT(*) FROM tags GROUP BY tag"); });
}
BENCHMARK(BM_BareTagGroupBy)->Iterations(50)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_VaultFolders(benchmark::State& state) {
  auto& vault = bench_vault();
  timed(state, [&] { return vault.invoke("vault_folders", "{}"); });
}
BENCHMARK(BM_VaultFolders)->Iterations(30)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor of any folder listing: every directory opened and read once, the entry
// types taken from the listing.
std::size_t bare_walk(const fs::path& dir) {
  std::size_t folders = 0;
  DIR* handle = opendir(dir.c_str());
  if (handle == nullptr) return 0;
  while (dirent* entry = readdir(handle)) {
    if (entry->d_type != DT_DIR || entry->d_name[0] == '.') continue;
    folders += 1 + bare_walk(dir / entry->d_name);
  }
  closedir(handle);
  return folders;
}

void BM_BareDirectoryWalk(benchmark::State& state) {
  auto& vault = bench_vault();
  timed(state, [&] { return bare_walk(vault.vault); });
}
BENCHMARK(BM_BareDirectoryWalk)->Iterations(30)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_VaultImageBasenames(benchmark::State& state) {
  auto& vault = bench_vault();
  timed(state, [&] { return vault.invoke("vault_image_basenames", "{}"); });
}
BENCHMARK(BM_VaultImageBasenames)->Iterations(30)->Unit(benchmark::kMillisecond)->UseRealTime();

// Every query of the list once per iteration; p50 over all calls.
template <class F>
void per_query(benchmark::State& state, F&& call) {
  std::vector<double> ms;
  for (auto _ : state) {
    for (const auto& query : short_pages_vault::ShortPagesGenerator::queries()) {
      const auto start = Clock::now();
      call(query);
      ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
  }
  bench_support::report_percentiles(state, std::move(ms));
}

void BM_McpSearchNotes(benchmark::State& state) {
  auto& vault = bench_vault();
  per_query(state, [&](const std::string& query) { vault.mcp_search(Json{{"query", query}}); });
}
BENCHMARK(BM_McpSearchNotes)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BareFts5(benchmark::State& state) {
  auto& vault = bench_vault();
  per_query(state, [&](const std::string& query) { vault.bare_fts(query); });
}
BENCHMARK(BM_BareFts5)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_McpSearchPathPrefix(benchmark::State& state) {
  auto& vault = bench_vault();
  per_query(state, [&](const std::string& query) {
    vault.mcp_search(Json{{"query", query}, {"path_prefix", "Reading/Reading 2021/"}});
  });
}
BENCHMARK(BM_McpSearchPathPrefix)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_McpSearchFolder(benchmark::State& state) {
  auto& vault = bench_vault();
  per_query(state, [&](const std::string& query) { vault.mcp_search(Json{{"query", query}, {"folder", "Travel"}}); });
}
BENCHMARK(BM_McpSearchFolder)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_McpTagOnlyRare(benchmark::State& state) {
  auto& vault = bench_vault();
  timed(state, [&] { return vault.mcp_search(Json{{"tag", short_pages_vault::ShortPagesGenerator::rare_tag(3)}}); });
}
BENCHMARK(BM_McpTagOnlyRare)->Iterations(50)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_McpTagOnlyCommon(benchmark::State& state) {
  auto& vault = bench_vault();
  timed(state, [&] { return vault.mcp_search(Json{{"tag", "topic/150"}}); });
}
BENCHMARK(BM_McpTagOnlyCommon)->Iterations(50)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_McpPathPrefixOnly(benchmark::State& state) {
  auto& vault = bench_vault();
  timed(state, [&] { return vault.mcp_search(Json{{"path_prefix", "Reading/Reading 2021/Note 1"}}); });
}
BENCHMARK(BM_McpPathPrefixOnly)->Iterations(50)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
