// Indexing two vaults of 10,000 notes: the synthetic one (1-10 KB each, front matter,
// about five links and three tags per note, some code fences, some CJK text) and one
// shaped like real documentation (docs_vault.hpp):
//   - full_scan of the fresh vault into a new database (notes/s and MB/s),
//   - fts::backfill_if_needed right after that scan,
//   - the first answer of `vantorel mcp` to "initialize" after that scan (the server
//     back-fills the full-text index before it answers; needs the built binary:
//     build/shell/vantorel, or the path in VANTOREL_BIN),
//   - full_scan again with nothing changed (notes/s),
//   - reindex_entry of one changed 10 KB note (p50),
//   - fts::search of a two-word query (p50), next to `grep -rli` of the same two words.
// The scan prepares notes on every core: run it as is for the wall figures, and pinned
// to one core (taskset -c 0 build/bench/index_bench) for the single-core ones.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../crates/vantorel-mcp/bench/pipe_lines.hpp"
#include "bench_support.hpp"
#include "docs_vault.hpp"
#include "synthetic_vault.hpp"
#include "vantorel_core/db.hpp"
#include "vantorel_core/fts.hpp"
#include "vantorel_core/indexer.hpp"
#include "vantorel_core/workspace.hpp"

namespace {

namespace fs = std::filesystem;
using namespace vantorel_core;

using bench_support::check;
using bench_support::report_percentiles;
using synthetic_vault::kNotes;
using synthetic_vault::VaultGenerator;

// A two-word query of words that each occur in a few percent of the notes, and one of
// two frequent words found in most notes.
constexpr const char* kQueryWordA = "garpenmo";
constexpr const char* kQueryWordB = "oxtusel";
constexpr const char* kFrequentA = "kakaka";
constexpr const char* kFrequentB = "kalomi";

std::unique_ptr<db::Pool> fresh_database(const workspace::Workspace& ws) {
  for (const char* name : {"meta.db", "meta.db-wal", "meta.db-shm"}) fs::remove(ws.dir / name);
  auto pool = db::open_pool(ws);
  check(pool.has_value(), "open_pool");
  check(db::migrate(*pool).has_value(), "migrate");
  return std::make_unique<db::Pool>(std::move(*pool));
}

enum class Shape { Synthetic, Docs };

std::uint64_t markdown_bytes(const fs::path& vault) {
  std::uint64_t bytes = 0;
  for (const auto& entry : fs::recursive_directory_iterator(vault)) {
    if (entry.is_regular_file() && entry.path().extension() == ".md") bytes += entry.file_size();
  }
  return bytes;
}

// One private temporary home for both vaults: the index lock finds a vault's workspace
// through the home of the moment.
struct BenchHome {
  fs::path root = synthetic_vault::make_temp_home("vantorel-index-bench");
  ~BenchHome() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
};

const fs::path& bench_home() {
  static BenchHome home;
  return home.root;
}

struct BenchVault;
std::unique_ptr<db::Pool> freshly_scanned(const BenchVault& v);

// A vault and its workspace under the private temporary home, built once per run.
struct BenchVault {
  fs::path vault;
  std::uint64_t bytes = 0;
  std::optional<workspace::Workspace> ws;
  std::unique_ptr<db::Pool> indexed;  // the database after one full scan

  explicit BenchVault(Shape shape) {
    vault = bench_home() / (shape == Shape::Docs ? "docs" : "synthetic");
    fs::create_directories(vault);
    if (shape == Shape::Docs) {
      docs_vault::DocsVaultGenerator(42).write(vault);
    } else {
      VaultGenerator(42).write(vault);
    }
    bytes = markdown_bytes(vault);
    auto resolved = workspace::Workspace::resolve(vault);
    check(resolved.has_value(), "workspace");
    ws = *resolved;
    fs::create_directories(ws->dir);
  }
  ~BenchVault() {
    indexed.reset();
    std::error_code ignored;
    fs::remove_all(vault, ignored);
  }

  const db::Pool& indexed_pool() {
    if (!indexed) {
      indexed = freshly_scanned(*this);
    }
    return *indexed;
  }
};

BenchVault& bench_vault(Shape shape = Shape::Synthetic) {
  static BenchVault synthetic(Shape::Synthetic);
  if (shape == Shape::Synthetic) return synthetic;
  static BenchVault docs(Shape::Docs);
  return docs;
}

void rates(benchmark::State& state, const BenchVault& v) {
  state.counters["notes_per_s"] =
      benchmark::Counter(static_cast<double>(kNotes), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["MB_per_s"] =
      benchmark::Counter(static_cast<double>(v.bytes) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

bool integrity_ok(const db::Pool& pool) {
  auto lease = pool.acquire();
  check(lease.has_value(), "acquire");
  auto stmt = (*lease)->prepare("PRAGMA integrity_check");
  return stmt.has_value() && stmt->step().value_or(false) && stmt->text(0) == "ok";
}

// A new database holding one full scan of the vault.
std::unique_ptr<db::Pool> freshly_scanned(const BenchVault& v) {
  auto pool = fresh_database(*v.ws);
  auto report = indexer::full_scan(*pool, v.vault);
  check(report.has_value() && report->inserted == kNotes && report->errors.empty(), "fresh full_scan");
  return pool;
}

void BM_FullScanFresh(benchmark::State& state, Shape shape) {
  auto& v = bench_vault(shape);
  v.indexed.reset();
  for (auto _ : state) {
    state.PauseTiming();
    auto pool = fresh_database(*v.ws);
    state.ResumeTiming();
    auto report = indexer::full_scan(*pool, v.vault);
    check(report.has_value() && report->inserted == kNotes && report->errors.empty(), "fresh full_scan");
    state.PauseTiming();
    check(integrity_ok(*pool), "integrity_check");
    pool.reset();
    state.ResumeTiming();
  }
  rates(state, v);
}

// The headless server's first start after a fresh scan: the flag is unset, so every
// note's row is checked (and rewritten where it differs).
void BM_BackfillAfterFreshScan(benchmark::State& state, Shape shape) {
  auto& v = bench_vault(shape);
  v.indexed.reset();
  for (auto _ : state) {
    state.PauseTiming();
    auto pool = freshly_scanned(v);
    state.ResumeTiming();
    auto written = fts::backfill_if_needed(*pool);
    check(written.has_value() && *written == kNotes, "backfill");
    state.PauseTiming();
    pool.reset();
    state.ResumeTiming();
  }
}

// Milliseconds from starting `vantorel mcp` on the vault to its answer to "initialize".
double mcp_initialize_ms(const std::string& binary, const fs::path& vault) {
  int to_server[2];
  int from_server[2];
  check(::pipe(to_server) == 0 && ::pipe(from_server) == 0, "pipe");
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = ::fork();
  check(child >= 0, "fork");
  if (child == 0) {
    ::dup2(to_server[0], STDIN_FILENO);
    ::dup2(from_server[1], STDOUT_FILENO);
    ::close(to_server[1]);
    ::close(from_server[0]);
    ::execl(binary.c_str(), binary.c_str(), "mcp", "--vault", vault.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(to_server[0]);
  ::close(from_server[1]);
  check(pipe_lines::write_all(to_server[1], R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":)"
                                            R"({"protocolVersion":"2025-11-25","capabilities":{},)"
                                            R"("clientInfo":{"name":"bench","version":"1"}}})"
                                            "\n"),
        "write initialize");
  pipe_lines::LineReader reader(from_server[0]);
  std::string line;
  check(reader.next(line) && line.find("\"result\"") != std::string::npos, "initialize answer");
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  ::close(to_server[1]);
  ::close(from_server[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return ms;
}

void BM_McpInitializeAfterFreshScan(benchmark::State& state, Shape shape) {
  const char* configured = std::getenv("VANTOREL_BIN");
  const std::string binary = configured ? configured : VANTOREL_SOURCE_DIR "/build/shell/vantorel";
  if (::access(binary.c_str(), X_OK) != 0) {
    state.SkipWithError("vantorel binary not built");
    return;
  }
  auto& v = bench_vault(shape);
  v.indexed.reset();
  std::vector<double> ms;
  for (auto _ : state) {
    freshly_scanned(v).reset();
    ms.push_back(mcp_initialize_ms(binary, v.vault));
  }
  report_percentiles(state, std::move(ms));
}

void BM_FullScanUnchanged(benchmark::State& state, Shape shape) {
  auto& v = bench_vault(shape);
  const auto& pool = v.indexed_pool();
  for (auto _ : state) {
    auto report = indexer::full_scan(pool, v.vault);
    check(report.has_value() && report->unchanged == kNotes, "unchanged full_scan");
  }
  rates(state, v);
}

// Each iteration re-indexes the note after an edit of its last paragraph, as an editor
// save does: one chunk changes, the others keep their hashes.
void BM_ReindexEntry10KB(benchmark::State& state) {
  auto& v = bench_vault();
  const auto& pool = v.indexed_pool();
  const std::string base = VaultGenerator(7).note(1, 10 * 1024);
  const fs::path file = v.vault / "folder0" / "Bench target.md";
  indexer::ScannedFile scanned{"folder0/Bench target.md", file, 0, 1'700'000'000};
  std::ofstream(file, std::ios::binary) << base;
  auto first = indexer::reindex_entry(pool, scanned, {}, {}, false);
  check(first.has_value(), "insert bench note");
  indexer::ExistingNotes existing{
      {scanned.rel_path, indexer::ExistingNote{std::nullopt, first->note_id, indexer::sha256_hex(base), {}, {}}}};
  std::vector<double> ms;
  int edit = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string text = base + "edited line " + std::to_string(++edit) + "\n";
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    auto outcome = indexer::reindex_entry(pool, scanned, existing, {}, false);
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    check(outcome.has_value() && outcome->kind == indexer::EntryOutcome::Kind::Updated, "reindex_entry");
    existing.begin()->second.content_hash = indexer::sha256_hex(text);
  }
  report_percentiles(state, std::move(ms));
  fs::remove(file);
}

// Notes whose full-text row matches the query, for the report.
double matching_notes(const db::Pool& pool, const std::string& query) {
  auto lease = pool.acquire();
  check(lease.has_value(), "acquire");
  auto stmt = (*lease)->prepare("SELECT count(*) FROM notes_fts WHERE notes_fts MATCH ?");
  check(stmt.has_value(), "prepare count");
  stmt->bind(1, fts::build_match_expression(query));
  check(stmt->step().value_or(false), "count");
  return static_cast<double>(stmt->int64(0));
}

void fts_search(benchmark::State& state, const char* a, const char* b) {
  auto& v = bench_vault();
  const auto& pool = v.indexed_pool();
  const std::string query = std::string(a) + " " + b;
  std::vector<double> ms;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto found = fts::search(pool, query, 50);
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    check(found.has_value() && !found->empty(), "fts search");
  }
  state.counters["matching_notes"] = matching_notes(pool, query);
  report_percentiles(state, std::move(ms));
}

void BM_FtsSearchTwoWords(benchmark::State& state) { fts_search(state, kQueryWordA, kQueryWordB); }
void BM_FtsSearchTwoFrequentWords(benchmark::State& state) { fts_search(state, kFrequentA, kFrequentB); }

// The keyword-only peer: grep over the same files for either word.
void grep_words(benchmark::State& state, const char* a, const char* b) {
  auto& v = bench_vault();
  const std::string command =
      std::string("grep -rli -e ") + a + " -e " + b + " '" + v.vault.string() + "' > /dev/null";
  std::vector<double> ms;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const int status = std::system(command.c_str());
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    check(status != -1, "grep");
  }
  report_percentiles(state, std::move(ms));
}

void BM_GrepTwoWords(benchmark::State& state) { grep_words(state, kQueryWordA, kQueryWordB); }
void BM_GrepTwoFrequentWords(benchmark::State& state) { grep_words(state, kFrequentA, kFrequentB); }

BENCHMARK_CAPTURE(BM_FullScanFresh, synthetic, Shape::Synthetic)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_CAPTURE(BM_FullScanFresh, docs, Shape::Docs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_CAPTURE(BM_BackfillAfterFreshScan, synthetic, Shape::Synthetic)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK_CAPTURE(BM_BackfillAfterFreshScan, docs, Shape::Docs)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(BM_McpInitializeAfterFreshScan, docs, Shape::Docs)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);
BENCHMARK_CAPTURE(BM_FullScanUnchanged, synthetic, Shape::Synthetic)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK_CAPTURE(BM_FullScanUnchanged, docs, Shape::Docs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_ReindexEntry10KB)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_FtsSearchTwoWords)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_GrepTwoWords)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_FtsSearchTwoFrequentWords)->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK(BM_GrepTwoFrequentWords)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
