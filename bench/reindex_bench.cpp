// Re-indexing a batch of changed notes in a synthetic vault of 10,000 notes (1-10 KB
// each, front matter, about five links and three tags per note, some code fences,
// some CJK text; the same generator as index_bench), indexed once by a full scan:
//   - reindex_paths of 100 edited notes with the session's image-name map (desktop),
//   - the same with an empty map, so that the call walks the vault for images (MCP).
// Each iteration edits the same 100 notes (alternating between two texts) outside the
// timed part. Run it pinned to one core: taskset -c 0 build/bench/reindex_bench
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
#include "vantorel_core/indexer.hpp"
#include "vantorel_core/reindex.hpp"
#include "vantorel_core/workspace.hpp"

namespace {

namespace fs = std::filesystem;
using namespace vantorel_core;

constexpr int kNotes = 10'000;
constexpr int kFolders = 40;
constexpr int kBatch = 100;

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
    for (const char* a : syllables) {
      for (const char* b : syllables) vocabulary_.push_back(std::string(a) + b);
    }
    for (const char* w : {"the", "and", "of", "to", "in", "project", "meeting", "idea", "plan", "review", "notes",
                          "with", "for", "about", "next", "week", "draft"}) {
      common_.push_back(w);
    }
    for (int i = 0; i < kNotes; ++i) titles_.push_back("Note " + std::to_string(i) + " " + word());
  }

  std::string rel_path(int index) const {
    return "folder" + std::to_string(index % kFolders) + "/" + titles_[index] + ".md";
  }

  void write(const fs::path& root) {
    for (int i = 0; i < kNotes; ++i) {
      const fs::path path = root / rel_path(i);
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
    const double u = std::uniform_real_distribution<double>(0, 1)(random_);
    return vocabulary_[static_cast<std::size_t>(u * u * static_cast<double>(vocabulary_.size()))];
  }
  std::string tag() { return "topic" + std::to_string(random_() % 60); }

  std::mt19937 random_;
  std::vector<std::string> vocabulary_;
  std::vector<std::string> common_;
  std::vector<std::string> titles_;
};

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
    std::string pattern = (fs::temp_directory_path() / "vantorel-reindex-bench-XXXXXX").string();
    check(mkdtemp(pattern.data()) != nullptr, "mkdtemp");
    root = pattern;
    setenv("HOME", (root / "home").c_str(), 1);
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    vault = root / "vault";
    fs::create_directories(vault);
    VaultGenerator generator(42);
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
    VaultGenerator editor(7);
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
  std::sort(ms.begin(), ms.end());
  state.counters["p50_ms"] = ms[ms.size() / 2];
  state.counters["p90_ms"] = ms[ms.size() * 9 / 10];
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
