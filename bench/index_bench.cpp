// Indexing a synthetic vault of 10,000 notes (1-10 KB each, front matter, about five
// links and three tags per note, some code fences, some CJK text):
//   - full_scan of the fresh vault into a new database (notes/s),
//   - full_scan again with nothing changed (notes/s),
//   - reindex_entry of one changed 10 KB note (p50),
//   - fts::search of a two-word query (p50), next to `grep -rli` of the same two words.
// Run it pinned to one core: taskset -c 0 build/bench/index_bench
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "vantorel_core/db.hpp"
#include "vantorel_core/fts.hpp"
#include "vantorel_core/indexer.hpp"
#include "vantorel_core/workspace.hpp"

namespace {

namespace fs = std::filesystem;
using namespace vantorel_core;

constexpr int kNotes = 10'000;
constexpr int kFolders = 40;
// A two-word query of words that each occur in a few percent of the notes, and one of
// two frequent words found in most notes.
constexpr const char* kQueryWordA = "garpenmo";
constexpr const char* kQueryWordB = "oxtusel";
constexpr const char* kFrequentA = "kakaka";
constexpr const char* kFrequentB = "kalomi";

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "bench setup failed: %s\n", what);
    std::abort();
  }
}

// Writes the synthetic vault: deterministic for a given seed.
class VaultGenerator {
 public:
  explicit VaultGenerator(unsigned seed) : random_(seed) {
    const char* syllables[] = {"ka", "lo", "mi", "ne", "tor", "vel", "an", "sur", "di", "bre", "quo", "zen", "ra",
                               "fi", "mo", "tu", "sel", "gar", "pen", "ox"};
    // 8,000 words of three syllables, drawn with a skew like real word frequencies.
    for (const char* a : syllables) {
      for (const char* b : syllables) {
        for (const char* c : syllables) vocabulary_.push_back(std::string(a) + b + c);
      }
    }
    // Common English words, stop words among them, make up a good part of any text.
    for (const char* w : {"the", "and", "of", "to", "in", "project", "meeting", "idea", "plan", "review", "notes",
                          "with", "for", "about", "next", "week", "draft"}) {
      common_.push_back(w);
    }
    for (int i = 0; i < kNotes; ++i) titles_.push_back("Note " + std::to_string(i) + " " + word());
  }

  void write(const fs::path& root) {
    for (int i = 0; i < kNotes; ++i) {
      const fs::path path = root / ("folder" + std::to_string(i % kFolders)) / (titles_[i] + ".md");
      fs::create_directories(path.parent_path());
      std::ofstream(path, std::ios::binary) << note(i, 1024 + static_cast<int>(random_() % (9 * 1024)));
    }
  }

  // A note of about `size` bytes.
  std::string note(int index, int size) {
    std::string text = "---\ntitle: " + titles_[index] + "\ntags: [" + tag() + ", " + tag() + "]\ncreated: 2024-0" +
                       std::to_string(1 + index % 9) + "-1" + std::to_string(index % 10) + "\naliases: [alias" +
                       std::to_string(index) + "]\n---\n# " + titles_[index] + "\n\n";
    const int links = static_cast<int>(random_() % 11);  // 0..10, five on average
    const bool cjk = index % 10 == 3;
    const bool code = index % 4 == 1;
    int placed_links = 0;
    int paragraph = 0;
    while (static_cast<int>(text.size()) < size) {
      if (paragraph % 4 == 3) text += "## Section " + std::to_string(paragraph) + "\n\n";
      if (code && paragraph == 2) {
        text += "```cpp\nint main() { return " + std::to_string(index) + "; }\n// [[not a real link]]\n```\n\n";
      }
      if (cjk && paragraph % 3 == 1) text += "東京タワーに行きました。今日は会議の準備をします。\n\n";
      std::string line;
      const int words = 40 + static_cast<int>(random_() % 60);
      for (int w = 0; w < words; ++w) {
        line += (random_() % 3 == 0) ? word() : common_[random_() % common_.size()];
        line += ' ';
      }
      if (placed_links < links) {
        line += "see [[" + titles_[random_() % kNotes] + "]] ";
        ++placed_links;
        if (placed_links < links && random_() % 2 == 0) {
          line += "and [[" + titles_[random_() % kNotes] + "#Section 3]] ";
          ++placed_links;
        }
      }
      if (paragraph == 1) line += "#" + tag() + " ";
      text += line + "\n\n";
      ++paragraph;
    }
    return text;
  }

 private:
  std::string word() {
    // Skewed towards the front of the vocabulary, like real word frequencies.
    const double u = std::uniform_real_distribution<double>(0, 1)(random_);
    return vocabulary_[static_cast<std::size_t>(u * u * static_cast<double>(vocabulary_.size()))];
  }
  std::string tag() { return "topic" + std::to_string(random_() % 60); }

  std::mt19937 random_;
  std::vector<std::string> vocabulary_;
  std::vector<std::string> common_;
  std::vector<std::string> titles_;
};

std::unique_ptr<db::Pool> fresh_database(const workspace::Workspace& ws) {
  for (const char* name : {"meta.db", "meta.db-wal", "meta.db-shm"}) fs::remove(ws.dir / name);
  auto pool = db::open_pool(ws);
  check(pool.has_value(), "open_pool");
  check(db::migrate(*pool).has_value(), "migrate");
  return std::make_unique<db::Pool>(std::move(*pool));
}

// The vault and its workspace under a private temporary home, built once per run.
struct BenchVault {
  fs::path root;
  fs::path vault;
  std::optional<workspace::Workspace> ws;
  std::unique_ptr<db::Pool> indexed;  // the database after one full scan

  BenchVault() {
    std::string pattern = (fs::temp_directory_path() / "vantorel-index-bench-XXXXXX").string();
    check(mkdtemp(pattern.data()) != nullptr, "mkdtemp");
    root = pattern;
    setenv("HOME", (root / "home").c_str(), 1);
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    vault = root / "vault";
    fs::create_directories(vault);
    VaultGenerator(42).write(vault);
    auto resolved = workspace::Workspace::resolve(vault);
    check(resolved.has_value(), "workspace");
    ws = *resolved;
    fs::create_directories(ws->dir);
  }
  ~BenchVault() {
    indexed.reset();
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }

  const db::Pool& indexed_pool() {
    if (!indexed) {
      indexed = fresh_database(*ws);
      auto report = indexer::full_scan(*indexed, vault);
      check(report.has_value() && report->inserted == kNotes, "initial full_scan");
    }
    return *indexed;
  }
};

BenchVault& bench_vault() {
  static BenchVault vault;
  return vault;
}

void report_percentiles(benchmark::State& state, std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  state.counters["p50_ms"] = ms[ms.size() / 2];
  state.counters["p90_ms"] = ms[ms.size() * 9 / 10];
}

void BM_FullScanFresh(benchmark::State& state) {
  auto& v = bench_vault();
  v.indexed.reset();
  for (auto _ : state) {
    state.PauseTiming();
    auto pool = fresh_database(*v.ws);
    state.ResumeTiming();
    auto report = indexer::full_scan(*pool, v.vault);
    check(report.has_value() && report->inserted == kNotes && report->errors.empty(), "fresh full_scan");
    state.PauseTiming();
    pool.reset();
    state.ResumeTiming();
  }
  state.counters["notes_per_s"] =
      benchmark::Counter(static_cast<double>(kNotes), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_FullScanUnchanged(benchmark::State& state) {
  auto& v = bench_vault();
  const auto& pool = v.indexed_pool();
  for (auto _ : state) {
    auto report = indexer::full_scan(pool, v.vault);
    check(report.has_value() && report->unchanged == kNotes, "unchanged full_scan");
  }
  state.counters["notes_per_s"] =
      benchmark::Counter(static_cast<double>(kNotes), benchmark::Counter::kIsIterationInvariantRate);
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

BENCHMARK(BM_FullScanFresh)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FullScanUnchanged)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ReindexEntry10KB)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_FtsSearchTwoWords)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_GrepTwoWords)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_FtsSearchTwoFrequentWords)->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK(BM_GrepTwoFrequentWords)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
