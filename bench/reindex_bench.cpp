// Re-indexing a batch of changed notes in a synthetic vault of 10,000 notes (1-10 KB
// each, front matter, about five links and three tags per note, some code fences,
// some CJK text; the generator of index_bench, with two-syllable words), indexed
// once by a full scan:
//   - reindex_paths of 100 edited notes with the session's image-name map (desktop),
//   - the same with an empty map, so that the call walks the vault for images (MCP).
// Each iteration edits the same 100 notes (alternating between two texts) outside the
// timed part. Run it pinned to one core: taskset -c 0 build/bench/reindex_bench
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench_support.hpp"
#include "synthetic_vault.hpp"
#include "vantorel_core/db.hpp"
#include "vantorel_core/indexer.hpp"
#include "vantorel_core/reindex.hpp"
#include "vantorel_core/workspace.hpp"

namespace {

namespace fs = std::filesystem;
using namespace vantorel_core;

using bench_support::check;
using synthetic_vault::kFolders;
using synthetic_vault::kNotes;
using synthetic_vault::VaultGenerator;

constexpr int kBatch = 100;

// The vault, its workspace under a private temporary home and the database after one
// full scan, built once per run; plus two texts for each of the notes the batch edits.
struct BenchVault {
  fs::path root;
  fs::path vault;
  std::unique_ptr<db::Pool> pool;
  std::vector<std::string> batch_paths;
  std::vector<std::string> versions[2];
  int turn = 0;

  BenchVault() {
    root = synthetic_vault::make_temp_home("vantorel-reindex-bench");
    vault = root / "vault";
    fs::create_directories(vault);
    VaultGenerator generator(42, 2);
    generator.write(vault);
    auto ws = workspace::Workspace::resolve(vault);
    check(ws.has_value(), "workspace");
    fs::create_directories(ws->dir);
    auto opened = db::open_pool(*ws);
    check(opened.has_value(), "open_pool");
    check(db::migrate(*opened).has_value(), "migrate");
    pool = std::make_unique<db::Pool>(std::move(*opened));
    auto report = indexer::full_scan(*pool, vault);
    check(report.has_value() && report->inserted == kNotes, "initial full_scan");

    // Every 100th note, spread over all folders; each text of about the note's size.
    VaultGenerator editor(7, 2);
    for (int i = 0; i < kBatch; ++i) {
      const int index = i * (kNotes / kBatch) + i % kFolders;
      batch_paths.push_back(generator.rel_path(index));
      const int size = static_cast<int>(fs::file_size(vault / batch_paths.back()));
      versions[0].push_back(editor.note(index, size));
      versions[1].push_back(editor.note(index, size));
    }
  }
  ~BenchVault() {
    pool.reset();
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }

  // Writes the next text of every note of the batch.
  void edit_batch() {
    for (int i = 0; i < kBatch; ++i) {
      std::ofstream(vault / batch_paths[i], std::ios::binary | std::ios::trunc) << versions[turn][i];
    }
    turn = 1 - turn;
  }
};

BenchVault& bench_vault() {
  static BenchVault vault;
  return vault;
}

void run_batches(benchmark::State& state, const indexer::ImageNameMap& images) {
  auto& v = bench_vault();
  const indexer::VaultChanges batch{{}, v.batch_paths, {}, {}};
  std::vector<double> ms;
  for (auto _ : state) {
    state.PauseTiming();
    v.edit_batch();
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    auto applied = indexer::reindex_paths(*v.pool, v.vault, images, batch);
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    check(applied.has_value() && applied->updated.size() == kBatch, "reindex_paths");
  }
  bench_support::report_percentiles(state, std::move(ms));
}

// The desktop session passes its image-name map (here one image the notes never use).
void BM_ReindexPaths100Edited(benchmark::State& state) {
  run_batches(state, indexer::ImageNameMap{{"unused.png", "unused.png"}});
}

// The MCP server passes an empty map: the call builds it with a walk of the vault.
void BM_ReindexPaths100EditedBuildingImageMap(benchmark::State& state) { run_batches(state, {}); }

BENCHMARK(BM_ReindexPaths100Edited)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_ReindexPaths100EditedBuildingImageMap)->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace
