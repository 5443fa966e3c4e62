// Splitting a search-box query into terms at white space outside double quotes
#include "tokenize.hpp"

#include "vantorel_storage/unicode.hpp"

namespace vantorel_query::detail {

namespace unicode = vantorel_storage::unicode;

std::vector<std::string> tokenize(std::string_view text) {
  std::vector<std::string> tokens;
  std::string current;
  bool started = false;
  bool in_quotes = false;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    const char32_t cp = unicode::decode_at(text, pos);
    if (cp == U'"') {
      in_quotes = !in_quotes;
      started = true;
    } else if (!in_quotes && unicode::is_white_space(cp)) {
      if (started) tokens.push_back(std::move(current));
      current.clear();
      started = false;
    } else {
      current.append(text.substr(start, pos - start));  // the bytes as written
      started = true;
    }
  }
  if (started) tokens.push_back(std::move(current));
  return tokens;
}

}  // namespace vantorel_query::detail
