#include <cstring>
#include <unordered_set>

#include "parser_internal.hpp"
#include "vantorel_storage/unicode.hpp"

namespace vantorel_core::parser::detail {

std::vector<ParsedLink> scan_links(std::string_view body) {
  std::vector<ParsedLink> links;
  const std::size_t size = body.size();
  if (size < 4) return links;
  const char* data = body.data();
  std::unordered_set<std::string> seen;  // embed flag + target

  std::size_t i = 0;
  while (i + 3 < size) {
    const void* bracket = std::memchr(data + i, '[', size - 3 - i);
    if (bracket == nullptr) break;
    i = static_cast<std::size_t>(static_cast<const char*>(bracket) - data);
    if (data[i + 1] != '[') {
      ++i;
      continue;
    }
    const bool is_embed = i > 0 && data[i - 1] == '!';
    // The closing pair must lie on the same line and start before the last byte.
    std::size_t close = i + 2;
    bool found = false;
    for (; close + 1 < size; ++close) {
      if (data[close] == '\n') break;
      if (data[close] == ']' && data[close + 1] == ']') {
        found = true;
        break;
      }
    }
    if (!found) {
      // Every "[[" up to where this search stopped would fail the same way, so the
      // scan continues there; this keeps a long line of "[[" linear.
      i = close;
      continue;
    }
    std::string_view inner = body.substr(i + 2, close - (i + 2));
    inner = vantorel_storage::unicode::trim(inner.substr(0, inner.find('|')));
    if (!inner.empty()) {
      std::string key(1, is_embed ? '!' : '[');
      key += inner;
      if (seen.insert(std::move(key)).second) links.push_back({std::string(inner), is_embed});
    }
    i = close + 2;
  }
  return links;
}

}  // namespace vantorel_core::parser::detail
