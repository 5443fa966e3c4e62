#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Ranges of an index over byte-ordered text that hold every text a case-blind prefix
// match (SQLite's LIKE 'prefix%') can accept, so that such a match reads only its rows.
namespace vantorel_core {

// Texts t with low <= t < high (no upper end when high is none), compared byte by byte.
struct TextRange {
  std::string low;
  std::optional<std::string> high;
};

// One range per spelling of `prefix` that differs only in the case of its ASCII
// letters, up to the first kFoldedLetters letters: the rest of the prefix only narrows
// further, which the LIKE itself then checks. The ranges do not overlap.
inline constexpr std::size_t kFoldedLetters = 6;
std::vector<TextRange> like_prefix_ranges(std::string_view prefix);

// The condition "(column >= ? AND column < ? OR ...)" over those ranges; their bounds are
// appended to `bounds` in the order of the placeholders.
std::string prefix_ranges_condition(std::string_view column, std::string_view prefix, std::vector<std::string>& bounds);

// The whole case-blind prefix match on `column`: the ranges, then "column LIKE ? ESCAPE
// '\\'" for the part of a long prefix that they leave open. Every bound text is appended
// to `texts` in the order of the placeholders.
std::string like_prefix_condition(std::string_view column, std::string_view prefix, std::vector<std::string>& texts);

// The least text greater than every text that begins with `prefix`: its last byte
// below 0xFF raised by one, the 0xFF bytes after it dropped; none when every byte is 0xFF.
std::optional<std::string> prefix_successor(std::string_view prefix);

}  // namespace vantorel_core
