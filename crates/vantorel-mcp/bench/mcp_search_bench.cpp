// search_notes on the two vaults of the indexer benchmarks (the synthetic one: 10,000
// notes of 1-10 KB, two-syllable words, 40 folders; and the one shaped like real
// documentation), through the stdio transport over real pipes:
//   - keyword mode (full-text ranking), p50/p90 of the round trip;
//   - keyword mode with the query "the", which the full-text index drops as a stop word,
//     so that the LIKE fall-back answers;
//   - hybrid mode with injected 768-dimensional vectors for every chunk and the vault's
//     semantic threshold at 0, so that the vector leg always fills its pool; the query
//     embedding (stand-in model) is measured on its own and reported next to it.
// Needs the stand-in model from scripts/setup. Run it by hand:
//   build/crates/vantorel-mcp/mcp_search_bench
#include <benchmark/benchmark.h>
#include <ext/stdio_filebuf.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <istream>
#include <memory>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "../../vantorel-embed/tests/tiny_definition.hpp"
#include "bench_support.hpp"
#include "injected_vectors.hpp"
#include "scanned_vault.hpp"
#include "pipe_lines.hpp"
#include "docs_vault.hpp"
#include "synthetic_vault.hpp"
#include "vantorel_core/db.hpp"
#include "vantorel_core/embed_index.hpp"
#include "vantorel_core/indexer.hpp"
#include "vantorel_core/workspace.hpp"
#include "vantorel_embed/embedder.hpp"
#include "vantorel_mcp/server.hpp"
#include "vantorel_mcp/stdio_transport.hpp"

namespace {

namespace fs = std::filesystem;
namespace db = vantorel_core::db;
using Clock = std::chrono::steady_clock;
using bench_support::check;
using synthetic_vault::kNotes;

void check_written(int fd, const std::string& text) { check(pipe_lines::write_all(fd, text), "write"); }

constexpr int kCallsPerMode = 300;
constexpr std::size_t kDim = 768;

// Every chunk text gets an active unit vector of random direction.
std::vector<std::vector<float>> random_unit_vectors(std::size_t count) {
  std::mt19937 random(7);
  std::normal_distribution<float> normal(0, 1);
  std::vector<std::vector<float>> out;
  out.reserve(count);
  for (std::size_t n = 0; n < count; ++n) {
    std::vector<float> v(kDim);
    float norm = 0;
    for (float& x : v) {
      x = normal(random);
      norm += x * x;
    }
    for (float& x : v) x /= std::sqrt(norm);
    out.push_back(std::move(v));
  }
  return out;
}

vantorel_embed::Embedder load_model(const fs::path& dir) {
  const fs::path tokenizer = dir / "tokenizer.json";
  std::ofstream(tokenizer) << tiny::definition().dump();
  auto model =
      vantorel_embed::Embedder::load(fs::path(VANTOREL_SOURCE_DIR) / ".deps/test-model/model.onnx", tokenizer);
  check(model.has_value(), "stand-in model (run scripts/setup)");
  return std::move(*model);
}

// The vault, its database and a server state with model and vector index, built once.
struct BenchVault {
  fs::path root;
  std::shared_ptr<vantorel_mcp::server::VaultMcpState> state;
  std::vector<std::string> queries;
  std::optional<vantorel_embed::Embedder> query_model;  // for timing the embedding alone

  std::uint64_t bytes = 0;

  explicit BenchVault(bool docs) {
    root = synthetic_vault::make_temp_home(docs ? "vantorel-mcp-search-bench-docs" : "vantorel-mcp-search-bench");
    const fs::path vault = fs::canonical(fs::path(root)) / "vault";
    fs::create_directories(vault);
    if (docs) {
      docs_vault::DocsVaultGenerator generator(42);
      bytes = generator.write(vault);
      queries = generator.queries(kCallsPerMode);
    } else {
      synthetic_vault::VaultGenerator generator(42, 2);
      generator.write(vault);
      queries = generator.queries(kCallsPerMode);
      for (const auto& entry : fs::recursive_directory_iterator(vault)) {
        if (entry.is_regular_file()) bytes += entry.file_size();
      }
    }

    auto scanned = scanned_vault::scan_into_new_database(vault, kNotes);
    vantorel_core::db::Pool& pool = scanned.pool;
    injected_vectors::store_active_vectors(pool, random_unit_vectors);

    auto vectors = vantorel_core::embed_index::all_vectors(pool);
    auto fingerprint = vantorel_core::embed_index::active_fingerprint(pool);
    check(vectors.has_value() && fingerprint.has_value(), "vectors");
    std::fprintf(stderr, "bench vault: %d notes, %zu active vectors\n", kNotes, vectors->size());
    vantorel_mcp::server::SemanticIndexEntry entry{fingerprint->count, fingerprint->newest,
                                                   vantorel_search::vector::VectorIndex::build(*vectors)};
    state = std::make_shared<vantorel_mcp::server::VaultMcpState>(load_model(root), std::move(entry), vault,
                                                                  std::move(pool));
    query_model.emplace(load_model(root));
  }
  ~BenchVault() {
    state.reset();
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
};

BenchVault& bench_vault(bool docs) {
  if (docs) {
    static BenchVault docs_vault(true);
    return docs_vault;
  }
  static BenchVault synthetic(false);
  return synthetic;
}


void report(benchmark::State& state, std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  state.counters["p50_ms"] = ms[ms.size() / 2];
  state.counters["p90_ms"] = ms[ms.size() * 9 / 10];
}

// Round trips of search_notes calls in one mode through a stdio session.
// With `only_query`, every call asks that query instead of the vault's query list.
void run_searches(benchmark::State& state, const char* mode, bool docs, const char* only_query = nullptr) {
  auto& vault = bench_vault(docs);
  state.counters["notes"] = kNotes;
  state.counters["vault_MB"] = static_cast<double>(vault.bytes) / 1e6;
  for (auto _ : state) {
    int to_server[2];
    int from_server[2];
    check(::pipe(to_server) == 0 && ::pipe(from_server) == 0, "pipe");
    std::thread server([&] {
      __gnu_cxx::stdio_filebuf<char> in_buf(to_server[0], std::ios::in);
      __gnu_cxx::stdio_filebuf<char> out_buf(from_server[1], std::ios::out);
      std::istream in(&in_buf);
      std::ostream out(&out_buf);
      (void)vantorel_mcp::serve_stdio(vantorel_mcp::server::VaultMcp(vault.state), in, out);
    });
    pipe_lines::LineReader reader(from_server[0]);
    std::string line;
    check_written(to_server[1], R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":)"
                            R"("2025-11-25","capabilities":{},"clientInfo":{"name":"bench","version":"1"}}})"
                            "\n");
    reader.next(line);

    std::vector<double> latencies;
    int id = 0;
    for (const auto& listed : vault.queries) {
      const std::string query = only_query ? only_query : listed;
      vantorel_mcp::Json call = {{"jsonrpc", "2.0"},
                                 {"id", ++id},
                                 {"method", "tools/call"},
                                 {"params", {{"name", "search_notes"}, {"arguments", {{"query", query}, {"mode", mode}}}}}};
      const auto sent = Clock::now();
      check_written(to_server[1], call.dump() + "\n");
      check(reader.next(line), "answer");
      latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
      check(line.find("\"error\"") == std::string::npos, "search failed");
    }
    ::close(to_server[1]);
    server.join();
    ::close(from_server[0]);
    report(state, latencies);
  }
}

void BM_SearchKeyword(benchmark::State& state, bool docs) { run_searches(state, "keyword", docs); }
void BM_SearchKeywordStopWord(benchmark::State& state, bool docs) { run_searches(state, "keyword", docs, "the"); }
void BM_SearchHybrid(benchmark::State& state, bool docs) { run_searches(state, "hybrid", docs); }

// The part of a hybrid call spent embedding its query, measured alone.
void BM_QueryEmbedding(benchmark::State& state) {
  auto& vault = bench_vault(false);
  for (auto _ : state) {
    std::vector<double> latencies;
    for (const auto& query : vault.queries) {
      const auto start = Clock::now();
      auto vectors = vault.query_model->embed(query, true);
      latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
      check(vectors.has_value(), "embed");
    }
    report(state, latencies);
  }
}

BENCHMARK_CAPTURE(BM_SearchKeyword, synthetic, false)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_SearchKeyword, docs, true)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_SearchKeywordStopWord, synthetic, false)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_SearchKeywordStopWord, docs, true)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_SearchHybrid, synthetic, false)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_SearchHybrid, docs, true)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QueryEmbedding)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
