// The desktop search and semantic-map commands called directly on the synthetic vault
// (10,000 notes, two-syllable words), with 768-dimensional clustered vectors injected
// for every chunk and the vault's semantic threshold at 0:
//   - search_notes keyword only (no model), hybrid (stand-in model; its query embedding
//     is timed on its own to be taken apart), and filtered by a tag (scoped legs);
//   - vector_map of every note, with a fresh centroid cache (cold) and a kept one (warm).
// Needs the stand-in model from scripts/setup. Run it by hand:
//   build/bench/search_command_bench
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "../crates/vantorel-embed/tests/tiny_definition.hpp"
#include "bench_support.hpp"
#include "clustered_vectors.hpp"
#include "injected_vectors.hpp"
#include "scanned_vault.hpp"
#include "synthetic_vault.hpp"
#include "vantorel_core/embed_index.hpp"
#include "vantorel_core/indexer.hpp"
#include "vantorel_core/workspace.hpp"
#include "vantorel_lib/commands.hpp"
#include "vantorel_lib/embed_engine.hpp"
#include "vantorel_lib/vault_session.hpp"

namespace {

namespace fs = std::filesystem;
namespace db = vantorel_core::db;
using bench_support::check;
using Clock = std::chrono::steady_clock;
using vantorel_lib::embed_engine::EmbedEngine;

struct BenchVault {
  fs::path root;
  vantorel_lib::state::AppState state;
  std::unique_ptr<EmbedEngine> no_model = std::make_unique<EmbedEngine>(std::nullopt);
  std::unique_ptr<EmbedEngine> stand_in;
  std::vector<std::string> queries;
  std::vector<std::string> note_ids;

  BenchVault() {
    root = synthetic_vault::make_temp_home("vantorel-search-command-bench");
    const fs::path vault = fs::canonical(root) / "vault";
    fs::create_directories(vault);
    synthetic_vault::VaultGenerator generator(42, 2);
    generator.write(vault);
    queries = generator.queries(200);

    auto scanned = scanned_vault::scan_into_new_database(vault, synthetic_vault::kNotes);
    vantorel_core::db::Pool& pool = scanned.pool;
    injected_vectors::store_active_vectors(
        pool, [](std::size_t count) { return clustered_vectors::clustered_unit_vectors(count, 40, 7); });
    {
      auto lease = pool.acquire();
      auto statement = (*lease)->prepare("SELECT id FROM notes WHERE deleted_at IS NULL");
      while (*statement->step()) note_ids.push_back(statement->text(0));
    }

    const fs::path model_dir = root / "model";
    fs::create_directories(model_dir);
    fs::create_symlink(fs::path(VANTOREL_SOURCE_DIR) / ".deps/test-model/model.onnx", model_dir / "model_q4.onnx");
    std::ofstream(model_dir / "tokenizer.json") << tiny::definition().dump();
    stand_in = std::make_unique<EmbedEngine>(model_dir);
    check(stand_in->embed_blocking("warm up", true).has_value(), "stand-in model (run scripts/setup)");

    state.session = std::make_shared<vantorel_lib::state::VaultSession>(vault, scanned.workspace_dir, std::move(pool));
  }
  // The vault, its index and the model link take half a gigabyte: none is left behind.
  ~BenchVault() {
    state.session.reset();
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
};

BenchVault& bench_vault() {
  static BenchVault vault;
  return vault;
}

template <class F>
void timed(benchmark::State& state, F&& body) {
  std::vector<double> ms;
  for (auto _ : state) {
    const auto start = Clock::now();
    body();
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  bench_support::report_percentiles(state, std::move(ms));
}

void search(benchmark::State& state, EmbedEngine& engine, const std::string& prefix) {
  BenchVault& vault = bench_vault();
  std::size_t next = 0;
  timed(state, [&] {
    auto results = vantorel_lib::commands::search_notes(vault.state, engine,
                                                        prefix + vault.queries[next++ % vault.queries.size()], 50);
    check(results.has_value(), "search_notes");
    benchmark::DoNotOptimize(results->size());
  });
}

void BM_SearchKeyword(benchmark::State& state) { search(state, *bench_vault().no_model, ""); }
BENCHMARK(BM_SearchKeyword)->Iterations(200)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SearchHybrid(benchmark::State& state) { search(state, *bench_vault().stand_in, ""); }
BENCHMARK(BM_SearchHybrid)->Iterations(200)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SearchFilteredHybrid(benchmark::State& state) { search(state, *bench_vault().stand_in, "tag:topic7 "); }
BENCHMARK(BM_SearchFilteredHybrid)->Iterations(200)->Unit(benchmark::kMillisecond)->UseRealTime();

// The part of the hybrid figures that is the stand-in model's own.
void BM_QueryEmbedding(benchmark::State& state) {
  BenchVault& vault = bench_vault();
  std::size_t next = 0;
  timed(state, [&] {
    auto vectors = vault.stand_in->embed_blocking(vault.queries[next++ % vault.queries.size()], true);
    benchmark::DoNotOptimize(vectors.has_value());
  });
}
BENCHMARK(BM_QueryEmbedding)->Iterations(200)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_VectorMapCold(benchmark::State& state) {
  BenchVault& vault = bench_vault();
  timed(state, [&] {
    vault.state.session->centroids = std::make_shared<vantorel_core::embed_index::CentroidCache>();
    auto map = vantorel_lib::commands::vector_map(vault.state, vault.note_ids);
    check(map.has_value() && map->points.size() == vault.note_ids.size(), "vector_map");
  });
}
BENCHMARK(BM_VectorMapCold)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_VectorMapWarm(benchmark::State& state) {
  BenchVault& vault = bench_vault();
  check(vantorel_lib::commands::vector_map(vault.state, vault.note_ids).has_value(), "warm-up");
  timed(state, [&] {
    auto map = vantorel_lib::commands::vector_map(vault.state, vault.note_ids);
    check(map.has_value() && map->points.size() == vault.note_ids.size(), "vector_map");
  });
}
BENCHMARK(BM_VectorMapWarm)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
