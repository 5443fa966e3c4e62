#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench_support.hpp"

// A synthetic vault of 10,000 notes (1-10 KB each, front matter, about five links and
// three tags per note, some code fences, some CJK text), and a private temporary home
// to index it in.
namespace synthetic_vault {

inline constexpr int kNotes = 10'000;
inline constexpr int kFolders = 40;

// Writes the vault: deterministic for a given seed and word length.
class VaultGenerator {
 public:
  // Words of `word_syllables` syllables: 400 words of two, 8,000 of three.
  explicit VaultGenerator(unsigned seed, int word_syllables = 3) : random_(seed) {
    const char* syllables[] = {"ka", "lo", "mi", "ne", "tor", "vel", "an", "sur", "di", "bre", "quo", "zen", "ra",
                               "fi", "mo", "tu", "sel", "gar", "pen", "ox"};
    vocabulary_ = {""};
    for (int s = 0; s < word_syllables; ++s) {
      std::vector<std::string> longer;
      for (const auto& stem : vocabulary_) {
        for (const char* syllable : syllables) longer.push_back(stem + syllable);
      }
      vocabulary_ = std::move(longer);
    }
    // Common English words, stop words among them, make up a good part of any text.
    for (const char* w : {"the", "and", "of", "to", "in", "project", "meeting", "idea", "plan", "review", "notes",
                          "with", "for", "about", "next", "week", "draft"}) {
      common_.push_back(w);
    }
    for (int i = 0; i < kNotes; ++i) titles_.push_back("Note " + std::to_string(i) + " " + word());
  }

  std::string rel_path(int index) const {
    return "folder" + std::to_string(index % kFolders) + "/" + titles_[index] + ".md";
  }

  void write(const std::filesystem::path& root) {
    for (int i = 0; i < kNotes; ++i) {
      const std::filesystem::path path = root / rel_path(i);
      std::filesystem::create_directories(path.parent_path());
      std::ofstream(path, std::ios::binary) << note(i, 1024 + static_cast<int>(random_() % (9 * 1024)));
    }
  }

  // Two-word queries drawn like the text.
  std::vector<std::string> queries(int count) {
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) out.push_back(word() + " " + word());
    return out;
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

// A new temporary folder "<name>-XXXXXX" whose "home" and "data" folders become the
// process's home and data folder, so that workspaces land inside it. The caller
// removes it.
inline std::filesystem::path make_temp_home(const char* name) {
  std::string pattern = (std::filesystem::temp_directory_path() / (std::string(name) + "-XXXXXX")).string();
  bench_support::check(mkdtemp(pattern.data()) != nullptr, "mkdtemp");
  const std::filesystem::path root = pattern;
  setenv("HOME", (root / "home").c_str(), 1);
  setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
  return root;
}

}  // namespace synthetic_vault
