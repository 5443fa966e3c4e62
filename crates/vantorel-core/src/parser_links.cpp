// Note parser step: wikilinks and embeds ("[[target|label]]", "![[target]]")
#include <cstring>
#include <unordered_set>

#include "parser_internal.hpp"
#include "vantorel_storage/unicode.hpp"

namespace vantorel_core::parser::detail {

namespace {

// The target is what precedes the first "|". Inside a Markdown table a bare "|" would
// end the cell, so a labelled link there is written "[[Note\|label]]": the backslash
// belongs to the separator, not to the target. A backslash elsewhere stays.
std::string_view target_of(std::string_view inner) {
  const auto bar = inner.find('|');
  if (bar != std::string_view::npos) {
    inner = inner.substr(0, bar);
    if (inner.ends_with('\\')) inner.remove_suffix(1);
  }
  return vantorel_storage::unicode::trim(inner);
}

}  // namespace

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
    std::string_view inner = target_of(body.substr(i + 2, close - (i + 2)));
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
