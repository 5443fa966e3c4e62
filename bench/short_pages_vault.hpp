#pragma once

// A vault of 38,000 short pages (0.2-1 KB) in 40 folders under 8 areas, shaped like a
// large personal vault of quick notes: front matter with 1-4 tags from a skewed set of
// 300 (a few rare tags on exactly 4 notes each), 0-3 links, and 400 images in an
// attachment folder. Deterministic for a given seed.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace short_pages_vault {

inline constexpr int kNotes = 38'000;
inline constexpr int kAreas = 8;
inline constexpr int kFoldersPerArea = 5;
inline constexpr int kFolders = kAreas * kFoldersPerArea;
inline constexpr int kImages = 400;
inline constexpr int kRareTags = 10;  // "rare/0".."rare/9", each on exactly 4 notes

class ShortPagesGenerator {
 public:
  explicit ShortPagesGenerator(unsigned seed) : random_(seed) {
    for (int i = 0; i < kNotes; ++i) titles_.push_back(title_for(i));
  }

  static std::string area(int a) {
    static const char* const kAreaNames[kAreas] = {"Projects", "Journal", "Reading", "Work",
                                                   "Ideas",    "Recipes", "Travel",  "Archive"};
    return kAreaNames[a];
  }
  static std::string folder(int f) {
    return area(f % kAreas) + "/" + area(f % kAreas) + " " + std::to_string(2019 + f / kAreas);
  }

  std::string rel_path(int index) const { return folder(index % kFolders) + "/" + titles_[index] + ".md"; }

  // Writes every note and image; returns the number of Markdown bytes written.
  std::uint64_t write(const std::filesystem::path& root) {
    std::uint64_t bytes = 0;
    for (int f = 0; f < kFolders; ++f) std::filesystem::create_directories(root / folder(f));
    for (int i = 0; i < kNotes; ++i) {
      const std::string text = note(i);
      std::ofstream(root / rel_path(i), std::ios::binary) << text;
      bytes += text.size();
    }
    std::filesystem::create_directories(root / "Attachments");
    for (int i = 0; i < kImages; ++i) {
      std::ofstream(root / "Attachments" / ("Pasted image " + std::to_string(i) + ".png"), std::ios::binary)
          << "\x89PNG\r\n";
    }
    return bytes;
  }

  // 30 mixed queries: frequent and rare single words, pairs, a title word with a number.
  static std::vector<std::string> queries() {
    return {"meeting",        "budget",          "garden",        "quokka",          "lantern",
            "harbour",        "review",          "espresso",      "deadline",        "violin",
            "meeting notes",  "garden soil",     "budget review", "travel plans",    "recipe pasta",
            "book summary",   "harbour lantern", "team sync",     "draft outline",   "weekly review",
            "pasta tomato basil", "project plan deadline", "reading list novel", "trip train ticket",
            "idea sketch app", "Note 1234",      "Note 37999",    "journal morning", "quokka violin",
            "archive old"};
  }

  static std::string rare_tag(int k) { return "rare/" + std::to_string(k); }

  std::string note(int index) {
    std::string text = "---\ntags: [" + tags_for(index) + "]\ncreated: 202" + std::to_string(index % 5) + "-0" +
                       std::to_string(1 + index % 9) + "-1" + std::to_string(index % 10) + "\n---\n# " +
                       titles_[index] + "\n\n";
    const int paragraphs = 1 + static_cast<int>(random_() % 3);
    for (int p = 0; p < paragraphs; ++p) {
      const int count = 12 + static_cast<int>(random_() % 30);
      for (int w = 0; w < count; ++w) text += word() + (w + 1 == count ? ".\n\n" : " ");
    }
    const int links = static_cast<int>(random_() % 4);
    for (int l = 0; l < links; ++l) text += "- [[" + titles_[random_() % kNotes] + "]]\n";
    if (index % 97 == 0) text += "![[Pasted image " + std::to_string(index % kImages) + ".png]]\n";
    return text;
  }

 private:
  static std::string title_for(int index) { return "Note " + std::to_string(index); }

  std::string tags_for(int index) {
    std::string tags;
    const int count = 1 + static_cast<int>(random_() % 4);
    for (int t = 0; t < count; ++t) {
      // Skewed: the first tags are on thousands of notes, the last on a few dozen.
      const double u = std::uniform_real_distribution<double>(0, 1)(random_);
      tags += (t ? ", " : "") + std::string("topic/") + std::to_string(static_cast<int>(u * u * 300));
    }
    // Four notes per rare tag, far apart in the vault.
    if (index % (kNotes / 4) < kRareTags) tags += ", " + rare_tag(index % (kNotes / 4));
    return tags;
  }

  std::string word() {
    static const char* const kWords[] = {
        "the",     "and",     "of",      "to",       "a",        "in",      "for",     "with",   "meeting",
        "notes",   "project", "plan",    "review",   "budget",   "garden",  "soil",    "travel", "plans",
        "recipe",  "pasta",   "tomato",  "basil",    "book",     "summary", "team",    "sync",   "draft",
        "outline", "weekly",  "deadline", "reading", "list",     "novel",   "trip",    "train",  "ticket",
        "idea",    "sketch",  "app",     "journal",  "morning",  "archive", "old",     "harbour", "lantern",
        "espresso", "violin", "quokka"};
    // Skewed towards the front, like real word frequencies: the last words are rare.
    const double u = std::uniform_real_distribution<double>(0, 1)(random_);
    return kWords[static_cast<std::size_t>(u * u * u * static_cast<double>(std::size(kWords)))];
  }

  std::mt19937 random_;
  std::vector<std::string> titles_;
};

}  // namespace short_pages_vault
