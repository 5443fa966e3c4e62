// Read queries over a 10,000-note vault database filled directly with SQL (three
// chunks per note, 768-dimensional unit vectors, about 1 KB of text per chunk):
// keyword search of a word found in every note, a full centroid rebuild, and a
// semantic search scoped to 2,000 notes. Keyword search is also measured on the same
// notes before embedding (rows still 'pending', no vectors), which keeps the chunk
// texts on far fewer database pages.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench_support.hpp"
#include "vantorel_core/db.hpp"
#include "vantorel_core/embed_index.hpp"
#include "vantorel_core/keyword.hpp"

namespace {

namespace fs = std::filesystem;
using namespace vantorel_core;

constexpr int kNotes = 10'000;
constexpr int kChunksPerNote = 3;
constexpr std::size_t kDim = 768;
constexpr int kWordsPerChunk = 150;
constexpr const char* kCommonWord = "project";

using bench_support::check;

// Independent normal samples scaled to length 1 give a direction with no preferred axis. The
// squares are summed in double to limit rounding over the 768 terms.
std::vector<float> random_unit(std::mt19937& random) {
  std::normal_distribution<float> normal(0.0f, 1.0f);
  std::vector<float> v(kDim);
  double sum = 0;
  for (float& x : v) {
    x = normal(random);
    sum += static_cast<double>(x) * x;
  }
  const auto length = static_cast<float>(std::sqrt(sum));
  for (float& x : v) x /= length;
  return v;
}

// ~1 KB of words from a fixed vocabulary; one chunk per note also holds the common word.
std::string chunk_text(std::mt19937& random, bool with_common_word) {
  // Twelve syllables in ordered pairs give 144 words. None of them equals the common word, so a
  // keyword hit can come only from the position chosen below.
  static const std::vector<std::string> vocabulary = [] {
    std::vector<std::string> words;
    const char* syllables[] = {"ka", "lo", "mi", "ne", "tor", "vel", "an", "sur", "di", "bre", "quo", "zen"};
    for (const char* a : syllables) {
      for (const char* b : syllables) words.push_back(std::string(a) + b);
    }
    return words;
  }();
  std::uniform_int_distribution<std::size_t> pick(0, vocabulary.size() - 1);
  std::uniform_int_distribution<int> where(0, kWordsPerChunk - 1);
  // -1 matches no word position, so a chunk without the common word needs no separate branch in
  // the loop.
  const int common_at = with_common_word ? where(random) : -1;
  std::string text;
  for (int w = 0; w < kWordsPerChunk; ++w) {
    if (w > 0) text.push_back(' ');
    text += w == common_at ? kCommonWord : vocabulary[pick(random)];
  }
  return text;
}

// The shared benchmark database, built once per run and removed at exit.
struct BenchVault {
  fs::path dir;
  std::unique_ptr<db::Pool> pool;
  std::vector<std::string> note_ids;

  // Chooses the kind of embedding rows that fill writes: active ones with a vector, or pending
  // ones with neither dim nor vec.
  bool with_vectors;

  explicit BenchVault(bool vectors) : with_vectors(vectors) {
    // The process id keeps concurrent runs apart, and the suffix keeps the two vaults of one run
    // apart.
    dir = fs::temp_directory_path() /
          ("vantorel-queries-bench-" + std::to_string(::getpid()) + (vectors ? "-embedded" : "-pending"));
    // A directory left by an earlier process with the same id would otherwise bring its old rows,
    // and the inserts would run into them.
    fs::remove_all(dir);
    fs::create_directories(dir);
    auto opened = db::open_pool(dir);
    check(opened.has_value(), "open_pool");
    pool = std::make_unique<db::Pool>(std::move(*opened));
    check(db::migrate(*pool).has_value(), "migrate");
    fill();
  }
  ~BenchVault() {
    // The pool is released first so that its database files are no longer in use when the
    // directory goes. The error_code overload then keeps a failed removal from throwing out of the
    // destructor.
    pool.reset();
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }

  // Fills the migrated, empty database from a fixed seed, so a given kind of vault has the same
  // content on every run. Any failed statement goes to check with its own label.
  void fill() {
    std::mt19937 random(42);
    auto lease = pool->acquire();
    check(lease.has_value(), "acquire");
    db::Connection& conn = **lease;
    // One transaction spans all 70,000 inserts (10,000 notes, 30,000 chunks and 30,000
    // embeddings). Without it each statement would commit by itself, which makes the setup far
    // slower.
    auto tx = db::Transaction::begin(conn);
    check(tx.has_value(), "begin");
    for (int n = 0; n < kNotes; ++n) {
      // Starting at 100000 keeps the number at six digits, so the ids sort as text in the order
      // they were created.
      const std::string id = "NOTE" + std::to_string(100000 + n);
      note_ids.push_back(id);
      check(conn.execute("INSERT INTO notes (id, path, title, content_hash, word_count, created_at, updated_at) "
                         "VALUES (?, ?, ?, 'h', 450, ?, ?)",
                         id, "folder" + std::to_string(n % 50) + "/note" + std::to_string(n) + ".md",
                         "Note " + std::to_string(n), std::int64_t{n}, std::int64_t{n})
                .has_value(),
            "insert note");
      // The common word moves through the chunk positions from note to note: note 3 has it in
      // chunk 0, note 4 in chunk 1 and note 5 in chunk 2.
      const int common_chunk = n % kChunksPerNote;
      for (int c = 0; c < kChunksPerNote; ++c) {
        // This is a unique key rather than a digest of the text, for example "NOTE100004-1". No
        // two chunks share an embedding row, so there are exactly as many embeddings as chunks.
        const std::string hash = id + "-" + std::to_string(c);
        const std::string text = chunk_text(random, c == common_chunk);
        // The preview is cut at 120 bytes. The generated words are plain ASCII, so the cut cannot
        // split a character.
        check(conn.execute("INSERT INTO chunks (id, note_id, chunk_idx, chunk_type, content_hash, content_preview, "
                           "heading_path, start_line, end_line, start_byte, end_byte) VALUES (?, ?, ?, 'text', ?, "
                           "?, 'Heading', 0, 0, 0, 0)",
                           "C" + hash, id, std::int64_t{c}, hash, text.substr(0, 120))
                  .has_value(),
              "insert chunk");
        if (!with_vectors) {
          check(conn.execute("INSERT INTO chunk_embeddings (content_hash, text, model_version, status, updated_at) "
                             "VALUES (?, ?, 'bench', 'pending', ?)",
                             hash, text, std::int64_t{n})
                    .has_value(),
                "insert pending embedding");
          continue;
        }
        const std::string bytes = embed_index::vec_to_bytes(random_unit(random));
        check(conn.execute("INSERT INTO chunk_embeddings (content_hash, text, model_version, status, dim, vec, "
                           "updated_at) VALUES (?, ?, 'bench', 'active', ?, ?, ?)",
                           hash, text, static_cast<std::int64_t>(kDim), db::Blob{bytes}, std::int64_t{n})
                  .has_value(),
              "insert embedding");
      }
    }
    check(tx->commit().has_value(), "commit");
  }
};

// Built on first use, so a run filtered to other benchmarks does not pay for this vault. Callers
// fetch it before their timed loop, which keeps the fill out of the measurements.
BenchVault& vault() {
  static BenchVault instance(true);
  return instance;
}

BenchVault& pending_vault() {
  static BenchVault instance(false);
  return instance;
}

// Shared body of the two keyword benchmarks, so they differ only in the vault they read. The hits
// counter holds the count from the last iteration and shows that the search really found notes.
void keyword_common_word(benchmark::State& state, BenchVault& v) {
  std::size_t hits = 0;
  for (auto _ : state) {
    auto result = keyword::keyword_search(*v.pool, kCommonWord, 20);
    check(result.has_value(), "keyword_search");
    hits = result->size();
    benchmark::DoNotOptimize(result);
  }
  state.counters["hits"] = static_cast<double>(hits);
}

void BM_KeywordSearchCommonWord(benchmark::State& state) { keyword_common_word(state, vault()); }
BENCHMARK(BM_KeywordSearchCommonWord)->Unit(benchmark::kMillisecond);

void BM_KeywordSearchCommonWordBeforeEmbedding(benchmark::State& state) { keyword_common_word(state, pending_vault()); }
BENCHMARK(BM_KeywordSearchCommonWordBeforeEmbedding)->Unit(benchmark::kMillisecond);

void BM_CentroidCacheRebuild(benchmark::State& state) {
  auto& v = vault();
  std::size_t notes = 0;
  for (auto _ : state) {
    // Declared inside the loop on purpose: a cache kept across iterations could answer from its
    // stored list instead of rebuilding.
    embed_index::CentroidCache cache;  // empty: every get rebuilds
    auto list = cache.get(*v.pool);
    check(list.has_value(), "CentroidCache::get");
    notes = (*list)->size();
    benchmark::DoNotOptimize(list);
  }
  state.counters["notes"] = static_cast<double>(notes);
}
BENCHMARK(BM_CentroidCacheRebuild)->Unit(benchmark::kMillisecond);

void BM_ScopedSemanticSearch2000(benchmark::State& state) {
  auto& v = vault();
  // The query has its own seed, apart from the one used to fill the vault, so it is drawn
  // independently of the stored vectors.
  std::mt19937 random(7);
  const auto query = random_unit(random);
  // Every fifth note: 2,000 notes spread over the vault, sent in three statements.
  std::vector<std::string> scope;
  // Takes notes 0, 5, 10 and so on up to 9,995. Folders repeat every 50 notes, so the scope falls
  // in ten of the fifty folders.
  for (std::size_t i = 0; i < v.note_ids.size(); i += 5) scope.push_back(v.note_ids[i]);
  std::size_t hits = 0;
  for (auto _ : state) {
    // Threshold 0 so that every note of the scope competes and is ranked.
    auto result = embed_index::scoped_semantic_search(*v.pool, query, scope, 0.0f, 90);
    check(result.has_value(), "scoped_semantic_search");
    hits = result->size();
    benchmark::DoNotOptimize(result);
  }
  // Reported beside the hits so that a change in the vault size or the step shows up in the
  // output, since either one alters the work being timed.
  state.counters["scope"] = static_cast<double>(scope.size());
  state.counters["hits"] = static_cast<double>(hits);
}
BENCHMARK(BM_ScopedSemanticSearch2000)->Unit(benchmark::kMillisecond);

}  // namespace
