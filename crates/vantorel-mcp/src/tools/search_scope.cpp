// search_notes, scope: the folder, tag and date filters applied to hits
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/listing_dates.hpp"
#include "tools/search.hpp"
#include "tools/search_rows.hpp"
#include "vantorel_core/escape_like.hpp"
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

McpResult<std::optional<std::vector<std::string>>> scope_note_ids(const VaultMcpState& state, const SearchArgs& args) {
  // SQLite would end a LIKE pattern at a NUL and match a shorter folder or prefix.
  if (args.folder && args.folder->find('\0') != std::string::npos) {
    return mcp_fail(McpError::invalid_params("folder must not contain NUL characters"));
  }
  if (args.path_prefix && args.path_prefix->find('\0') != std::string::npos) {
    return mcp_fail(McpError::invalid_params("path_prefix must not contain NUL characters"));
  }
  const std::string folder = args.folder ? normalise_folder(*args.folder) : std::string();
  const std::string prefix = args.path_prefix ? normalise_prefix(*args.path_prefix) : std::string();
  const std::string tag = args.tag ? normalise_tag(*args.tag) : std::string();
  const bool starred = args.starred_only.value_or(false);

  std::string sql = "SELECT n.id FROM notes n WHERE n.deleted_at IS NULL";
  // The text filters come first in the statement, the numbers after them.
  std::vector<std::string> texts;
  std::vector<std::int64_t> numbers;
  if (!folder.empty()) {
    sql += " AND n.path LIKE ? ESCAPE '\\'";
    texts.push_back(vantorel_core::escape_like(folder) + "/%");
  }
  if (!prefix.empty()) {
    sql += " AND n.path LIKE ? ESCAPE '\\'";
    texts.push_back(vantorel_core::escape_like(prefix) + "%");
  }
  if (!tag.empty()) {
    sql += " AND n.id IN (SELECT note_id FROM tags WHERE tag = ?)";
    texts.push_back(tag);
  }
  // A date that reads as neither form is no filter.
  const auto add_bound = [&](const std::optional<std::string>& text, bool upper, const char* clause) {
    if (!text) return;
    const auto ms = upper ? until_bound_ms(*text) : since_bound_ms(*text);
    if (!ms) return;
    sql += clause;
    numbers.push_back(*ms);
  };
  add_bound(args.updated_since, false, " AND n.updated_at >= ?");
  add_bound(args.updated_until, true, " AND n.updated_at <= ?");
  add_bound(args.created_since, false, " AND n.created_at >= ?");
  add_bound(args.created_until, true, " AND n.created_at <= ?");
  const auto add_count = [&](const std::optional<std::int32_t>& value, const char* clause) {
    if (!value) return;
    sql += clause;
    numbers.push_back(*value);
  };
  add_count(args.min_words, " AND n.word_count >= ?");
  add_count(args.max_words, " AND n.word_count <= ?");
  add_count(args.min_links, " AND (SELECT COUNT(*) FROM links l WHERE l.target_id = n.id) >= ?");
  if (starred) sql += " AND n.starred = 1";

  if (texts.empty() && numbers.empty() && !starred) return std::optional<std::vector<std::string>>();

  std::vector<std::string> ids;
  auto done = rows::each_row(
      state.pool, sql,
      [&](vantorel_core::db::Statement& statement) {
        int index = 0;
        for (const auto& text : texts) statement.bind(++index, text);
        for (const auto number : numbers) statement.bind(++index, number);
      },
      [&](vantorel_core::db::Statement& row) { ids.push_back(row.text(0)); });
  if (!done) return mcp_fail(rows::db_failure(done.error()));
  return std::optional<std::vector<std::string>>(std::move(ids));
}

}  // namespace vantorel_mcp::server
