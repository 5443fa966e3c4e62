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

// The ranges as a table of rows (column1: low, column2: high) for a join that drives
// the index, "(VALUES (?, ?), ...)": a range without an upper end has the blob x'ff' as
// its high, which sorts after every text. The bounds are appended to `texts` in the
// order of the placeholders.
std::string prefix_ranges_table(std::string_view prefix, std::vector<std::string>& texts);

// The join "(VALUES ...) AS alias CROSS JOIN table ON column >= alias.column1 AND column <
// alias.column2": `table` read through its index on `column`, only the rows in the
// ranges of `prefix`. The LIKE itself still decides.
std::string prefix_ranges_join(std::string_view alias, std::string_view table, std::string_view column,
                               std::string_view prefix, std::vector<std::string>& texts);

// The least text greater than every text that begins with `prefix`: its last byte
// below 0xFF raised by one, the 0xFF bytes after it dropped; none when every byte is 0xFF.
std::optional<std::string> prefix_successor(std::string_view prefix);

}  // namespace vantorel_core
