// The filter scope of search_notes: its arguments normalised into a note filter.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/listing_dates.hpp"
#include "tools/search.hpp"
#include "tools/search_rows.hpp"
#include "vantorel_core/notes_filter.hpp"
#include "vantorel_storage/unicode.hpp"

namespace vantorel_mcp::server {

namespace {

namespace unicode = vantorel_storage::unicode;

std::string_view strip_leading(std::string_view text, char c) {
  while (!text.empty() && text.front() == c) text.remove_prefix(1);
  return text;
}

std::string_view strip_trailing(std::string_view text, char c) {
  while (!text.empty() && text.back() == c) text.remove_suffix(1);
  return text;
}

// "/Projects/" and "Projects" name the same folder.
std::string normalise_folder(std::string_view text) {
  const std::string nfc = unicode::to_nfc(strip_leading(unicode::trim(text), '/'));
  return std::string(strip_trailing(strip_leading(nfc, '/'), '/'));
}

// A trailing "/" stays part of the prefix.
std::string normalise_prefix(std::string_view text) {
  const std::string nfc = unicode::to_nfc(strip_leading(unicode::trim(text), '/'));
  return std::string(unicode::trim(nfc));
}

std::string normalise_tag(std::string_view text) { return std::string(strip_leading(unicode::trim(text), '#')); }

}  // namespace

McpResult<std::optional<std::vector<std::string>>> scope_note_ids(SearchReads& reads, const SearchArgs& args) {
  // SQLite would end a LIKE pattern at a NUL and match a shorter folder or prefix.
  if (args.folder && args.folder->find('\0') != std::string::npos) {
    return mcp_fail(McpError::invalid_params("folder must not contain NUL characters"));
  }
  if (args.path_prefix && args.path_prefix->find('\0') != std::string::npos) {
    return mcp_fail(McpError::invalid_params("path_prefix must not contain NUL characters"));
  }
  vantorel_core::notes::NoteFilter filter;
  if (args.folder) filter.folder = normalise_folder(*args.folder);
  if (args.path_prefix) filter.path_prefix = normalise_prefix(*args.path_prefix);
  if (args.tag) filter.tag = normalise_tag(*args.tag);
  set_date_bounds(filter, args);
  filter.min_words = args.min_words;
  filter.max_words = args.max_words;
  filter.min_links = args.min_links;
  filter.starred_only = args.starred_only.value_or(false);
  if (!filter.any()) return std::optional<std::vector<std::string>>();

  // In path order: a filter-only search lists the scope as it stands.
  auto ids = vantorel_core::notes::filtered_ids(reads.conn, filter, vantorel_core::notes::FilterOrder::Path);
  if (!ids) return mcp_fail(rows::db_failure(ids.error()));
  return std::optional<std::vector<std::string>>(std::move(*ids));
}

}  // namespace vantorel_mcp::server
