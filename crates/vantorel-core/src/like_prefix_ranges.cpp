// The index ranges of a case-blind prefix match (like_prefix_ranges.hpp).
#include "like_prefix_ranges.hpp"

#include <cstdint>

namespace vantorel_core {

namespace {

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// ASCII upper and lower case differ only in bit 0x20, so XOR turns 'a' (0x61) into 'A' (0x41) and
// back. This holds for letters alone; the caller passes only positions that is_ascii_letter
// accepted.
char flip_case(char c) { return static_cast<char>(c ^ 0x20); }

}  // namespace

std::optional<std::string> prefix_successor(std::string_view prefix) {
  std::string next(prefix);
  while (!next.empty() && static_cast<unsigned char>(next.back()) == 0xFF) next.pop_back();
  // Reached for an empty prefix as well as for one made wholly of 0xFF bytes: neither has an upper
  // end.
  if (next.empty()) return std::nullopt;
  next.back() = static_cast<char>(static_cast<unsigned char>(next.back()) + 1);
  return next;
}

std::vector<TextRange> like_prefix_ranges(std::string_view prefix) {
  // The leading part whose letters are spelt out both ways.
  std::vector<std::size_t> letters;
  std::size_t cut = prefix.size();
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (!is_ascii_letter(prefix[i])) continue;
    // A seventh letter ends the head: "projects/" is cut at index 6, leaving "projec". Digits and
    // slashes before it stay in.
    if (letters.size() == kFoldedLetters) {
      cut = i;
      break;
    }
    letters.push_back(i);
  }
  const std::string head(prefix.substr(0, cut));
  std::vector<TextRange> ranges;
  // From 1 range without letters up to 64 with six.
  const std::uint32_t spellings = std::uint32_t{1} << letters.size();
  ranges.reserve(spellings);
  for (std::uint32_t mask = 0; mask < spellings; ++mask) {
    std::string spelling = head;
    for (std::size_t bit = 0; bit < letters.size(); ++bit) {
      // Bit n of the mask flips the n-th letter: "a/b" gives "a/b", "A/b", "a/B", "A/B" for masks
      // 0 to 3.
      if (mask & (std::uint32_t{1} << bit)) spelling[letters[bit]] = flip_case(spelling[letters[bit]]);
    }
    auto high = prefix_successor(spelling);
    ranges.push_back(TextRange{std::move(spelling), std::move(high)});
  }
  return ranges;
}

std::string prefix_ranges_table(std::string_view prefix, std::vector<std::string>& texts) {
  std::string sql = "(VALUES ";
  bool first = true;
  for (auto& range : like_prefix_ranges(prefix)) {
    sql += first ? "" : ", ";
    first = false;
    sql += range.high ? "(?, ?)" : "(?, x'ff')";
    texts.push_back(std::move(range.low));
    if (range.high) texts.push_back(std::move(*range.high));
  }
  return sql + ")";
}

std::string prefix_ranges_join(std::string_view alias, std::string_view table, std::string_view column,
                               std::string_view prefix, std::vector<std::string>& texts) {
  std::string sql = prefix_ranges_table(prefix, texts);
  // SQLite does not reorder a CROSS JOIN, so the ranges stay the outer loop and drive the index.
  sql.append(" AS ").append(alias).append(" CROSS JOIN ").append(table).append(" ON ");
  sql.append(column).append(" >= ").append(alias).append(".column1 AND ");
  sql.append(column).append(" < ").append(alias).append(".column2");
  return sql;
}

}  // namespace vantorel_core
