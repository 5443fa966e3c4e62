/*
 * Generates a folder tree of Markdown notes from a seed, and search queries from the same
 * vocabulary. The constructor fixes every title first, so a link can point at a note that is
 * written later. Writing then goes through the notes in index order, drawing a size and filling
 * the note with random blocks. All draws come from one generator, so the text of a note depends on
 * the calls made before it, while its title, path and script depend on the index alone.
 */
#pragma once

// A benchmark vault shaped like real documentation notes: Latin, Cyrillic and CJK
// prose, a heading every 5-15 lines, tables whose cells link with "[[Note\|label]]",
// callouts, lists, code fences, 5-10 links per note, 0.5-20 KB with a 4 KB mean.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "synthetic_vault.hpp"

namespace docs_vault {

using synthetic_vault::kNotes;  // both benchmark vaults hold the same number of notes
// A multiple of the twelve title stems, so a folder holds notes of one stem only: section13 gets
// indices 13, 73, 133 and so on, all titled "Configure".
inline constexpr int kFolders = 60;

class DocsVaultGenerator {
 public:
  explicit DocsVaultGenerator(unsigned seed) : random_(seed) {
    for (int i = 0; i < kNotes; ++i) titles_.push_back(title_for(i));
  }

  // The index must lie between 0 and kNotes - 1, as it is used on the titles unchecked.
  std::string rel_path(int index) const {
    return "docs/section" + std::to_string(index % kFolders) + "/" + titles_[index] + ".md";
  }

  // Writes every note; returns the number of Markdown bytes written.
  std::uint64_t write(const std::filesystem::path& root) {
    std::uint64_t bytes = 0;
    for (int i = 0; i < kNotes; ++i) {
      const std::filesystem::path path = root / rel_path(i);
      std::filesystem::create_directories(path.parent_path());
      // The size is drawn before the note's own text, as arguments are evaluated before the call.
      const std::string text = note(i, note_size());
      std::ofstream(path, std::ios::binary) << text;
      bytes += text.size();
    }
    return bytes;
  }

  // About `size` bytes of one note.
  std::string note(int index, std::size_t size) {
    const Script script = script_of(index);
    std::string text;
    if (index % 3 != 0) {
      // The index keeps the date valid, with months 1 to 9 and days 10 to 19: index 14 gives month
      // 6, day 14.
      text += "---\ntags: [" + tag() + ", " + tag() + "]\nupdated: 2025-0" + std::to_string(1 + index % 9) +
              "-1" + std::to_string(index % 10) + "\n---\n";
    }
    text += "# " + titles_[index] + "\n\n";
    // A budget of 5 to 10 links. Blocks place a link only while the budget lasts, and the closing
    // loop adds what is left, so the note ends with exactly this number.
    const int links = 5 + static_cast<int>(random_() % 6);
    int placed = 0;
    int section = 0;
    // Tested once per section, so a note can pass the requested size by most of a section.
    while (text.size() < size) {
      text += (section % 3 == 2 ? "### " : "## ") + heading(script) + "\n\n";
      ++section;
      // 5-15 lines until the next heading.
      const int lines = 5 + static_cast<int>(random_() % 11);
      int written = 0;
      while (written < lines) {
        // Drawn once per block and used by lists and prose; a table checks the budget row by row
        // instead. Once the budget is spent, the short circuit also skips the draw.
        const bool want_link = placed < links && random_() % 3 == 0;
        switch (random_() % 8) {
          case 0: {  // a table whose first column links, the label's pipe escaped
            text += "| Page | Summary |\n|---|---|\n";
            const int rows = 2 + static_cast<int>(random_() % 3);
            for (int r = 0; r < rows; ++r) {
              text += "| " + (placed < links ? escaped_link(placed) : words(script, 2)) + " | " + words(script, 6) +
                      " |\n";
            }
            text += "\n";
            written += rows + 2;
            break;
          }
          case 1:
            text += "> [!note] " + words(script, 3) + "\n> " + sentence(script) + "\n\n";
            written += 2;
            break;
          case 2: {
            const int items = 2 + static_cast<int>(random_() % 4);
            for (int k = 0; k < items; ++k) {
              text += "- " + words(script, 5 + static_cast<int>(random_() % 8));
              if (want_link && k == 0) text += " " + link(placed);
              text += "\n";
            }
            text += "\n";
            written += items;
            break;
          }
          case 3:
            text += "```bash\nvantorel-tool --input " + ascii_word() + ".md --level " + std::to_string(index % 7) +
                    "\necho done\n```\n\n";
            written += 4;
            break;
          // Half of the blocks are prose; the four other kinds get an eighth each.
          default:
            text += sentence(script);
            if (want_link) text += " " + link(placed);
            text += " " + sentence(script) + "\n\n";
            written += 1;
            break;
        }
      }
    }
    while (placed < links) text += "See also " + link(placed) + "\n";
    return text;
  }

  // One-word and two-word queries drawn from the Latin vocabulary.
  std::vector<std::string> queries(int count) {
    // Each query is two words, possibly the same one twice. The draws advance the shared
    // generator, so asking for queries before writing changes the notes.
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) out.push_back(ascii_word() + " " + ascii_word());
    return out;
  }

 private:
  enum class Script { Latin, Cyrillic, Cjk };

  // Of ten consecutive notes, eight are Latin, one is CJK (index 27, say) and one Cyrillic (index
  // 28).
  static Script script_of(int index) {
    const int bucket = index % 10;
    if (bucket == 7) return Script::Cjk;
    if (bucket == 8) return Script::Cyrillic;
    return Script::Latin;
  }

  static std::string title_for(int index) {
    static const char* const kStems[] = {"Install", "Configure", "Sync", "Plugins", "Themes", "Export", "Search",
                                         "Graph", "Templates", "Backup", "Publish", "Shortcuts"};
    return std::string(kStems[index % 12]) + " " + std::to_string(index);
  }

  // 0.5-20 KB, exponential above the minimum with a 4 KB mean.
  std::size_t note_size() {
    // The mean is 512 + 3584 = 4096 bytes before the cap at 20 KB, which lowers it slightly.
    const double extra = std::exponential_distribution<double>(1.0 / 3584.0)(random_);
    return static_cast<std::size_t>(std::min(20.0 * 1024, 512.0 + extra));
  }

  // Counts the link in the caller's budget. The target is any title, the note's own included, so
  // it exists once the whole vault is written.
  std::string link(int& placed) {
    ++placed;
    const std::string& target = titles_[random_() % kNotes];
    return random_() % 3 == 0 ? "[[" + target + "|" + ascii_word() + "]]" : "[[" + target + "]]";
  }
  std::string escaped_link(int& placed) {
    ++placed;
    // Without the backslash the pipe would end the table cell in the middle of the link.
    return "[[" + titles_[random_() % kNotes] + "\\|" + ascii_word() + "]]";
  }

  std::string ascii_word() {
    static const char* const kWords[] = {
        "the",     "vault",   "note",    "link",     "file",    "folder",  "setting", "option",  "plugin",
        "command", "palette", "editor",  "preview",  "mode",    "and",     "to",      "of",      "a",
        "is",      "with",    "for",     "you",      "can",     "heading", "block",   "embed",   "canvas",
        "sync",    "device",  "account", "property", "value",   "query",   "result",  "graph",   "view",
        "theme",   "css",     "snippet", "hotkey",   "window",  "pane",    "tab",     "sidebar", "ribbon",
        "attachment", "image", "pdf",    "template", "daily",   "weekly",  "backlink", "outline", "tag"};
    // Skewed towards the front, like real word frequencies.
    const double u = std::uniform_real_distribution<double>(0, 1)(random_);
    // Squaring sends half of the draws to the first quarter of the table: u = 0.5 gives 0.25 * 54
    // = 13.5, so index 13, "mode".
    return kWords[static_cast<std::size_t>(u * u * static_cast<double>(std::size(kWords)))];
  }

  std::string word(Script script) {
    static const char* const kCyrillic[] = {"заметка", "хранилище", "ссылка", "папка", "настройка", "плагин",
                                            "поиск",   "граф",      "файл",   "и",     "в",         "для"};
    static const char* const kCjk[] = {"ノート", "保管庫", "リンク", "設定", "検索", "プラグイン",
                                       "笔记",   "文件夹", "同步",   "模板", "图谱", "편집기"};
    switch (script) {
      case Script::Cyrillic:
        // One word in four is Latin, as technical terms are in such prose.
        return random_() % 4 == 0 ? ascii_word() : kCyrillic[random_() % std::size(kCyrillic)];
      case Script::Cjk: return kCjk[random_() % std::size(kCjk)];
      case Script::Latin: break;
    }
    return ascii_word();
  }

  std::string words(Script script, int count) {
    std::string out;
    // CJK words are joined without spaces, so a sentence is one unbroken run of characters, a
    // different case for a tokenizer than spaced words.
    const char* separator = script == Script::Cjk ? "" : " ";
    for (int i = 0; i < count; ++i) {
      if (i > 0) out += separator;
      out += word(script);
    }
    return out;
  }

  std::string sentence(Script script) {
    std::string out = words(script, 8 + static_cast<int>(random_() % 14));
    out += script == Script::Cjk ? "。" : ".";
    if (random_() % 4 == 0) out += " Use `" + ascii_word() + "` **" + words(script, 2) + "**.";
    return out;
  }

  std::string heading(Script script) { return words(script, 2 + static_cast<int>(random_() % 3)); }
  std::string tag() { return "topic/" + std::to_string(random_() % 80); }

  // Shared by all drawing methods; a second write on the same object therefore gives other text
  // under the same paths.
  std::mt19937 random_;
  // Indexed by note number and not changed after construction.
  std::vector<std::string> titles_;
};

}  // namespace docs_vault
