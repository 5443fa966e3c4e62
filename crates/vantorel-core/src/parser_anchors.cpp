// Note parser step: block anchors ("^id" at line ends)
#include <cstring>
#include <unordered_set>

#include "parser_internal.hpp"
#include "vantorel_storage/unicode.hpp"

namespace vantorel_core::parser::detail {

namespace {

namespace unicode = vantorel_storage::unicode;

bool is_ascii_space(char c) {
  return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

bool is_anchor_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

// The anchor id of one line (without its line feed), or empty.
std::string_view anchor_of_line(std::string_view line) {
  const std::size_t caret = line.rfind('^');
  if (caret == std::string_view::npos || caret == 0 || !is_ascii_space(line[caret - 1])) return {};
  // Trailing white space (carriage returns included) only follows the last caret.
  const std::string_view id = unicode::trim_end(line.substr(caret + 1));
  if (id.empty()) return {};
  for (char c : id) {
    if (!is_anchor_char(c)) return {};
  }
  if (unicode::trim(line.substr(0, caret)).empty()) return {};
  return id;
}

}  // namespace

std::vector<ParsedBlock> scan_block_anchors(std::string_view body) {
  std::vector<ParsedBlock> blocks;
  std::unordered_set<std::string_view> seen;
  const char* data = body.data();
  std::size_t pos = 0;  // a line start
  while (pos < body.size()) {
    // Only lines holding a caret can carry an anchor.
    const void* caret = std::memchr(data + pos, '^', body.size() - pos);
    if (caret == nullptr) break;
    const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(caret) - data);
    const std::size_t prior_feed = body.substr(pos, at - pos).rfind('\n');
    const std::size_t line_start = prior_feed == std::string_view::npos ? pos : pos + prior_feed + 1;
    const std::size_t feed = body.find('\n', at);
    const std::size_t line_end = feed == std::string_view::npos ? body.size() : feed;
    const std::string_view id = anchor_of_line(body.substr(line_start, line_end - line_start));
    if (!id.empty() && seen.insert(id).second) blocks.push_back({std::string(id), line_start});
    pos = line_end + 1;
  }
  return blocks;
}

}  // namespace vantorel_core::parser::detail
