#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "vantorel_storage/expected.hpp"

// The match rule of a tokenizer definition's "pattern" member: a literal string or a
// regular expression (Oniguruma, the engine these definitions are written for).
namespace vantorel_embed::detail {

// [start, end) byte offsets into the searched text.
using Span = std::pair<std::size_t, std::size_t>;

class TextPattern {
 public:
  // {"String": "..."} or {"Regex": "..."}; any other form is an error text.
  static vantorel_storage::Expected<TextPattern, std::string> from_json(const nlohmann::json& pattern);
  static vantorel_storage::Expected<TextPattern, std::string> literal(std::string text);
  static vantorel_storage::Expected<TextPattern, std::string> regex(std::string_view source);

  TextPattern(TextPattern&&) noexcept;
  TextPattern& operator=(TextPattern&&) noexcept;
  ~TextPattern();

  // Non-overlapping matches from left to right. An empty match right after the previous
  // match is skipped, so a pattern that can match nothing never stalls. Fails only when
  // the regular-expression engine gives up (for example its retry limit).
  vantorel_storage::Expected<std::vector<Span>, std::string> find_all(std::string_view text) const;

 private:
  TextPattern();
  struct Regex;
  std::string literal_;
  std::unique_ptr<Regex> regex_;
};

}  // namespace vantorel_embed::detail
