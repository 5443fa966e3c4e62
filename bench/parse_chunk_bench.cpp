// Parsing and chunking throughput on a generated corpus of realistic notes.
//
// The corpus is the same on every run: a few megabytes of notes between 1 and 20 KB
// with front matter, headings, paragraphs with wikilinks, embeds, tags and emphasis,
// lists, task lists, code fences, tables and block anchors.

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "vantorel_core/chunking.hpp"
#include "vantorel_core/parser.hpp"

namespace {

// One generated note. The title is "Note 12" for index 12 and is separate from the optional front
// matter title and the first heading, which are random words.
struct Note {
  std::string title;  // the display title, as the indexer passes it to chunking
  std::string text;
};

// Builds notes from a single random engine that all the helpers share. The text therefore depends
// on the seed and on the order of the draws: adding, removing or moving one pick changes
// everything generated after it, including later notes, and makes timings incomparable with
// earlier runs.
class NoteWriter {
 public:
  explicit NoteWriter(std::uint32_t seed) : random_(seed) {}

  // The target is a lower bound: the size is tested only between blocks, so a note ends with a
  // complete block and usually runs somewhat past it. The extra 2,048 bytes reserved make a
  // reallocation for that overshoot unlikely.
  Note write(int index, std::size_t target_size) {
    Note note;
    note.title = "Note " + std::to_string(index);
    std::string& out = note.text;
    out.reserve(target_size + 2048);
    front_matter(out, index);
    out += "# " + sentence(3, 6, false) + "\n\n";
    int section = 0;
    while (out.size() < target_size) {
      if (pick(4) == 0) out += "## Section " + std::to_string(++section) + ": " + sentence(2, 4, false) + "\n\n";
      // Out of 30 blocks, on average 17 are paragraphs, 3 each are lists, task lists, code fences
      // and quotes, and 1 is a table, since case 3 falls back to a paragraph two times in three.
      switch (pick(10)) {
        case 0: list(out); break;
        case 1: tasks(out); break;
        case 2: code_fence(out); break;
        case 3: if (pick(3) == 0) table(out); else paragraph(out); break;
        case 4: out += "> " + rich_sentence() + "\n\n"; break;
        default: paragraph(out);
      }
    }
    return note;
  }

 private:
  static constexpr std::array<std::string_view, 48> kWords = {
      "the",     "project", "meeting", "notes",  "about",    "design",   "review",  "with",
      "team",    "and",     "a",       "plan",   "for",      "next",     "week",    "we",
      "should",  "check",   "results", "of",     "latest",   "build",    "data",    "model",
      "index",   "search",  "query",   "vault",  "link",     "graph",    "sync",    "écrit",
      "über",    "naïve",   "système", "daten",  "roadmap",  "budget",   "release", "schedule",
      "is",      "in",      "to",      "on",     "it",       "this",     "that",    "research"};
  static constexpr std::array<std::string_view, 8> kTags = {
      "project/alpha", "idea", "todo", "meeting", "research/ml", "2024-q3", "review", "draft"};

  // Uniform over 0 to n - 1. n must be at least 1, because 0 would wrap to the largest value and
  // yield indexes far out of range.
  std::size_t pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_); }
  std::string_view word() { return kWords[pick(kWords.size())]; }

  std::string sentence(int min_words, int max_words, bool period = true) {
    std::string s;
    // Both bounds are inclusive: for 3 and 6 the draw is pick(4), 0 to 3, which gives 3 to 6
    // words. max_words must not be below min_words.
    const int count = min_words + static_cast<int>(pick(static_cast<std::size_t>(max_words - min_words + 1)));
    for (int i = 0; i < count; ++i) {
      if (i) s += ' ';
      s += word();
    }
    // Only ASCII letters are raised. A word such as "écrit" begins with a byte outside a to z and
    // stays as it is, which keeps its UTF-8 sequence intact.
    if (!s.empty()) s[0] = static_cast<char>(s[0] >= 'a' && s[0] <= 'z' ? s[0] - 32 : s[0]);
    if (period) s += '.';
    return s;
  }

  // A sentence with the inline syntax notes are full of.
  std::string rich_sentence() {
    std::string s;
    const int count = 8 + static_cast<int>(pick(14));
    for (int i = 0; i < count; ++i) {
      if (i) s += ' ';
      // Seven of the 24 outcomes insert inline syntax, so a sentence of 8 to 21 words carries
      // about four such items on average.
      switch (pick(24)) {
        // Targets run from 0 to 499 while the corpus holds notes 0 to 399, so about one in five of
        // these links names a note outside it.
        case 0: s += "[[Note " + std::to_string(pick(500)) + "]]"; break;
        case 1: s += "[[Topic " + std::to_string(pick(80)) + "|" + std::string(word()) + "]]"; break;
        case 2: s += "#" + std::string(kTags[pick(kTags.size())]); break;
        case 3: s += "*" + std::string(word()) + "*"; break;
        case 4: s += "**" + std::string(word()) + " " + std::string(word()) + "**"; break;
        case 5: s += "`" + std::string(word()) + "()`"; break;
        case 6: s += "[" + std::string(word()) + "](https://example.org/" + std::string(word()) + ")"; break;
        default: s += word();
      }
    }
    s += '.';
    return s;
  }

  // Must be called while the text is still empty, so that the opening dashes are the first line of
  // the note.
  void front_matter(std::string& out, int index) {
    out += "---\n";
    if (pick(2)) out += "title: \"" + sentence(2, 5, false) + "\"\n";
    out += "tags:\n";
    // One to four tags, drawn independently, so the same tag can appear twice in a note.
    for (std::size_t i = 0, n = 1 + pick(4); i < n; ++i) out += "  - " + std::string(kTags[pick(kTags.size())]) + "\n";
    out += "aliases: [\"N" + std::to_string(index) + "\", " + std::string(word()) + "]\n";
    // The fixed digits keep each field two characters wide: months 01 to 09 and days 10 to 19.
    out += "created: 2024-0" + std::to_string(1 + pick(9)) + "-1" + std::to_string(pick(10)) + "\n";
    out += "updated: 2024-10-0" + std::to_string(1 + pick(9)) + "T1" + std::to_string(pick(10)) + ":30:00+02:00\n";
    out += "status: " + std::string(pick(2) ? "draft" : "done") + "\n";
    out += "---\n";
  }

  void paragraph(std::string& out) {
    for (std::size_t i = 0, n = 2 + pick(5); i < n; ++i) {
      out += pick(3) ? rich_sentence() : sentence(6, 18);
      // A quarter of the sentences end in a single line break, which stays inside the paragraph;
      // only the blank line at the end closes it.
      out += pick(4) == 0 ? "\n" : " ";
    }
    if (pick(5) == 0) out += "![[image-" + std::to_string(pick(40)) + ".png]]";
    if (pick(6) == 0) out += " ^block-" + std::to_string(pick(1000));
    out += "\n\n";
  }

  void list(std::string& out) {
    for (std::size_t i = 0, n = 2 + pick(6); i < n; ++i) {
      out += (pick(4) == 0 ? "  - " : "- ") + rich_sentence();
      if (pick(8) == 0) out += " ^item-" + std::to_string(pick(1000));
      out += "\n";
    }
    out += "\n";
  }

  void tasks(std::string& out) {
    for (std::size_t i = 0, n = 2 + pick(4); i < n; ++i) {
      out += std::string(pick(2) ? "- [ ] " : "- [x] ") + sentence(3, 9) + "\n";
    }
    out += "\n";
  }

  void code_fence(std::string& out) {
    out += "```python\n";
    for (std::size_t i = 0, n = 3 + pick(10); i < n; ++i) {
      out += "    value_" + std::to_string(i) + " = compute(\"" + std::string(word()) + "\")  # step\n";
    }
    out += "```\n\n";
  }

  void table(std::string& out) {
    out += "| Name | Owner | State |\n|------|-------|-------|\n";
    for (std::size_t i = 0, n = 2 + pick(6); i < n; ++i) {
      // The link has no alias, so the pipes in a row are cell borders only.
      out += "| " + std::string(word()) + " | [[Person " + std::to_string(pick(30)) + "]] | " +
             std::string(word()) + " |\n";
    }
    out += "\n";
  }

  std::mt19937 random_;
};

// Built on the first call and shared afterwards. Sizes come from their own engine, so changes to
// the writer's draws leave the target sizes alone. They average about 10.5 KB, or some 4.3 MB over
// 400 notes.
const std::vector<Note>& corpus() {
  static const std::vector<Note> notes = [] {
    std::vector<Note> out;
    NoteWriter writer(20240917);
    std::mt19937 sizes(7);
    std::uniform_int_distribution<std::size_t> size(1024, 20 * 1024);
    for (int i = 0; i < 400; ++i) out.push_back(writer.write(i, size(sizes)));
    return out;
  }();
  return notes;
}

std::int64_t corpus_bytes() {
  std::int64_t bytes = 0;
  for (const Note& note : corpus()) bytes += static_cast<std::int64_t>(note.text.size());
  return bytes;
}

void BM_Parse(benchmark::State& state) {
  // The first call generates the corpus, so it has to stay ahead of the timed loop.
  const auto& notes = corpus();
  for (auto _ : state) {
    for (const Note& note : notes) {
      auto parsed = vantorel_core::parser::parse(note.text);
      benchmark::DoNotOptimize(parsed);
    }
  }
  state.SetBytesProcessed(state.iterations() * corpus_bytes());
  state.counters["notes"] = static_cast<double>(notes.size());
}
BENCHMARK(BM_Parse)->Unit(benchmark::kMillisecond);

void BM_ParseAndChunk(benchmark::State& state) {
  const auto& notes = corpus();
  for (auto _ : state) {
    for (const Note& note : notes) {
      // Parsing is repeated inside the timed loop, so the cost of chunking alone is roughly this
      // result minus that of BM_Parse.
      const auto parsed = vantorel_core::parser::parse(note.text);
      auto chunks = vantorel_core::chunking::chunk_note(parsed.body, note.title);
      benchmark::DoNotOptimize(chunks);
    }
  }
  // Each iteration handles the whole corpus. The byte count is the full source text, front matter
  // included, so the throughput can be set directly against BM_Parse.
  state.SetBytesProcessed(state.iterations() * corpus_bytes());
  state.counters["notes"] = static_cast<double>(notes.size());
}
BENCHMARK(BM_ParseAndChunk)->Unit(benchmark::kMillisecond);

}  // namespace
