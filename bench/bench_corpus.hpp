/*
 * Builds pseudo-random Markdown-like texts in memory and sums their sizes, so that a benchmark has
 * realistic input and can turn time into throughput. One generator drives the nested word and
 * sentence helpers, which append to a growing text until it reaches a random target size. The
 * corpus follows from the count and the seed, so an added or reordered draw changes the text after
 * it.
 */
#pragma once

#include <random>
#include <string>
#include <vector>

// A deterministic corpus shaped like a real vault's embedding chunks: Markdown notes with
// headings, prose drawn from a Zipf-like vocabulary, lists, wiki links, tags, code, and a
// sprinkling of accented words, CJK text and emoji. Each chunk is a few hundred to about
// two thousand bytes, as the chunker cuts them.
namespace bench_corpus {

inline std::vector<std::string> vault_chunks(std::size_t count, unsigned seed = 7) {
  static const std::vector<std::string> common = {
      "the", "of", "and", "to", "a", "in", "is", "that", "for", "it", "as", "with", "was", "on", "be", "at", "by",
      "this", "we", "not", "or", "are", "from", "but", "have", "an", "they", "which", "one", "you", "were", "all",
      "there", "can", "more", "if", "will", "about", "some", "what", "when", "also", "into", "then", "than"};
  static const std::vector<std::string> content = {
      "meeting", "project", "garden", "research", "embedding", "vector", "search", "summary", "review", "deadline",
      "architecture", "tokenizer", "database", "migration", "performance", "benchmark", "latency", "throughput",
      "notes", "journal", "reading", "chapter", "argument", "evidence", "hypothesis", "experiment", "protocol",
      "customer", "feedback", "roadmap", "quarterly", "objective", "interview", "recipe", "ingredients", "travel",
      "itinerary", "budget", "invoice", "contract", "pruning", "tomatoes", "compost", "watering", "seedlings",
      "philosophy", "epistemology", "phenomenology", "Kubernetes", "PostgreSQL", "JavaScript", "TypeScript",
      "configuration", "deployment", "incident", "postmortem", "retrospective", "brainstorm", "prototype"};
  static const std::vector<std::string> flavour = {
      "café", "naïve", "résumé", "Zürich", "São Paulo", "Ærø", "日本語のメモ", "会議の議事録", "东京", "한국어",
      "🚀", "✅", "📝", "👍🏽", "—", "…", "“quoted”", "2024-06-11", "v1.2.3", "#project/alpha", "[[Weekly Review]]",
      "[link](https://example.com/docs?id=42)", "`code_span()`", "**bold**", "_emphasis_"};
  std::mt19937 random(seed);
  // The standard fixes the output of mt19937 but not the algorithm of this distribution, so two
  // builds get the same corpus only with the same standard library.
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const auto word = [&]() -> const std::string& {
    const double r = unit(random);
    // The product of two uniform draws leans towards 0, which favours early entries: 0.5 and 0.4
    // give 0.2, the entry a fifth of the way in.
    if (r < 0.55) return common[static_cast<std::size_t>(unit(random) * unit(random) * common.size())];
    if (r < 0.97) return content[static_cast<std::size_t>(unit(random) * unit(random) * content.size())];
    return flavour[random() % flavour.size()];
  };
  const auto sentence = [&](std::string& out) {
    const int words = 6 + static_cast<int>(random() % 18);
    for (int i = 0; i < words; ++i) {
      std::string w = word();
      // Only an ASCII letter is raised. The first byte of a multi-byte character lies outside a to
      // z and stays, as changing it alone would break the character. The word is a copy because
      // the tables are shared.
      if (i == 0 && !w.empty() && w[0] >= 'a' && w[0] <= 'z') w[0] = static_cast<char>(w[0] - 'a' + 'A');
      out += w;
      out += (i + 1 == words) ? ". " : (random() % 12 == 0 ? ", " : " ");
    }
  };

  std::vector<std::string> chunks;
  chunks.reserve(count);
  for (std::size_t c = 0; c < count; ++c) {
    std::string text = "title: " + content[random() % content.size()] + " " + content[random() % content.size()] +
                       " | text: ";
    const std::size_t target = 300 + random() % 1700;
    // The size is tested only between blocks, so a text reaches its target of 300 to 1999 bytes
    // and may pass it by part of a block.
    while (text.size() < target) {
      switch (random() % 10) {
        case 0:
          text += "\n## " + content[random() % content.size()] + " " + word() + "\n\n";
          break;
        case 1:
          for (int i = 0; i < 3; ++i) {
            text += "- ";
            sentence(text);
            text += "\n";
          }
          text += "\n";
          break;
        case 2:
          text += "\n```python\ndef " + content[random() % content.size()] + "(x):\n    return x * " +
                  std::to_string(random() % 100) + "\n```\n\n";
          break;
        default:
          sentence(text);
          sentence(text);
          if (random() % 4 == 0) text += "\n\n";
      }
    }
    chunks.push_back(std::move(text));
  }
  return chunks;
}

// Counts bytes, not characters: "café" in UTF-8 adds 5.
inline std::size_t total_bytes(const std::vector<std::string>& texts) {
  std::size_t bytes = 0;
  for (const auto& text : texts) bytes += text.size();
  return bytes;
}

}  // namespace bench_corpus
