// Text pieces of the note-writing tools: control-character checks and quoted tags
#include <array>
#include <vector>

#include <fmt/format.h>

#include "tools/note_writes.hpp"
#include "vantorel_core/parser.hpp"
#include "vantorel_storage/unicode.hpp"

namespace vantorel_mcp::server {

namespace {

namespace unicode = vantorel_storage::unicode;
using unicode::ascii_lower;

bool is_control(char32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }

bool has_control(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    if (is_control(unicode::decode_at(text, pos))) return true;
  }
  return false;
}

// Plain scalars that YAML reads as something other than this text (a number, a boolean,
// null) or cannot read at all inside a flow sequence need quotes; the note parser keeps
// only text tags, so an unquoted 2024 would be lost.
bool needs_quotes(std::string_view tag) {
  static constexpr std::array<std::string_view, 11> kSpecial = {"true", "false", "null", "yes", "no", "on",
                                                                "off",  "y",     "n",    "~",   ""};
  const char first = tag.front();
  if ((first >= '0' && first <= '9') || first == '-' || first == '+') return true;
  const std::string lower = ascii_lower(tag);
  for (const auto word : kSpecial) {
    if (lower == word) return true;
  }
  for (std::size_t pos = 0; pos < tag.size();) {
    const char32_t cp = unicode::decode_at(tag, pos);
    if (cp == '_' || cp == '-' || cp == '/') continue;
    if (!unicode::is_alphanumeric(cp)) return true;
  }
  return false;
}

std::string double_quoted(std::string_view tag) {
  std::string out = "\"";
  for (std::size_t pos = 0; pos < tag.size();) {
    const std::size_t start = pos;
    const char32_t cp = unicode::decode_at(tag, pos);
    if (cp == '"' || cp == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(cp));
    } else if (cp == 0x2028 || cp == 0x2029) {
      // Line breaks to YAML 1.1 readers: escaped so the scalar stays on its line.
      out += cp == 0x2028 ? "\\L" : "\\P";
    } else {
      out.append(tag.substr(start, pos - start));
    }
  }
  out.push_back('"');
  return out;
}

}  // namespace

McpResult<std::string> content_with_tags(std::span<const std::string> tags, std::string_view content) {
  std::vector<std::string> written;
  for (const auto& raw : tags) {
    std::string_view tag = unicode::trim(raw);
    while (!tag.empty() && tag.front() == '#') tag.remove_prefix(1);
    if (tag.empty()) continue;
    if (!unicode::is_valid_utf8(tag) || has_control(tag)) {
      return mcp_fail(McpError::invalid_params("tags must not contain control characters"));
    }
    // Written quoted, any text would survive the YAML; the note parser still keeps only
    // tags of its own alphabet, and a tag it would drop is refused rather than lost.
    if (vantorel_core::parser::normalize_tag(tag) != tag) {
      return mcp_fail(McpError::invalid_params(
          fmt::format("invalid tag \"{}\": a tag holds only letters, digits and the characters - _ / .", tag)));
    }
    written.push_back(needs_quotes(tag) ? double_quoted(tag) : std::string(tag));
  }
  return fmt::format("---\ntags: [{}]\n---\n\n{}", fmt::join(written, ", "), content);
}

std::size_t count_occurrences(std::string_view haystack, std::string_view needle) {
  std::size_t count = 0;
  for (std::size_t pos = haystack.find(needle); pos != std::string_view::npos; pos = haystack.find(needle, pos)) {
    ++count;
    pos += needle.size();
  }
  return count;
}

}  // namespace vantorel_mcp::server
