// The listing tools: list_notes with its filters and sort, and list_tags
#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tools/listing_dates.hpp"
#include "tools/search_rows.hpp"
#include "vantorel_core/escape_like.hpp"
#include "vantorel_core/lock.hpp"
#include "vantorel_mcp/note_records.hpp"
#include "vantorel_mcp/server.hpp"
#include "vantorel_storage/unicode.hpp"

namespace vantorel_mcp::server {

namespace {

namespace db = vantorel_core::db;
namespace unicode = vantorel_storage::unicode;
using unicode::ascii_lower;

constexpr std::uint32_t kDefaultLimit = 100;
constexpr std::uint32_t kMaxLimit = 500;

// The result is pasted into the SQL unbound, so it must stay one of these fixed strings and never
// carry the caller's text. A missing or unknown sort falls back to path order. The trailing path
// breaks ties between equal timestamps, which keeps pages from shuffling such notes between calls.
const char* order_by(const std::optional<std::string>& sort) {
  const std::string key = sort ? ascii_lower(*sort) : std::string();
  if (key == "updated_desc") return "updated_at DESC, path";
  if (key == "updated_asc") return "updated_at ASC, path";
  if (key == "created_desc") return "created_at DESC, path";
  if (key == "created_asc") return "created_at ASC, path";
  return "path";
}

// Whitespace goes first, then slashes, so " /a/b/ " becomes "a/b". A lone "/" becomes empty, which
// list_notes treats as no folder filter.
std::string trim_folder(std::string_view text) {
  text = unicode::trim(text);
  while (!text.empty() && text.front() == '/') text.remove_prefix(1);
  while (!text.empty() && text.back() == '/') text.remove_suffix(1);
  return std::string(text);
}

}  // namespace

McpResult<CallToolResult> VaultMcp::list_notes(ListArgs args) const {
  const VaultMcpState& state = *shared_state();
  std::string sql = "SELECT id FROM notes WHERE deleted_at IS NULL";
  std::vector<std::string> texts;
  std::vector<std::int64_t> numbers;  // bound after the texts: the folder comes first

  // SQLite would end the text at a NUL and match a shorter folder.
  if (args.folder && args.folder->find('\0') != std::string::npos) {
    return mcp_fail(McpError::invalid_params("folder must not contain NUL characters"));
  }
  const std::string folder = args.folder ? trim_folder(*args.folder) : std::string();
  if (!folder.empty()) {
    sql += " AND path LIKE ? ESCAPE '\\'";
    // The slash before the wildcard keeps siblings out: "work" matches "work/a.md" and
    // "work/sub/b.md" but not "workshop/c.md". Escaping makes a "%" or "_" in the folder name
    // match literally.
    texts.push_back(vantorel_core::escape_like(folder) + "/%");
  }
  // The clause and its number are added together or not at all, so placeholders and bound values
  // stay in step.
  const auto add_bound = [&](const std::optional<std::string>& text, bool upper, const char* clause) {
    if (!text) return;
    const auto ms = upper ? until_bound_ms(*text) : since_bound_ms(*text);
    if (!ms) return;  // an unreadable date is no filter
    sql += clause;
    numbers.push_back(*ms);
  };
  add_bound(args.updated_since, false, " AND updated_at >= ?");
  add_bound(args.updated_until, true, " AND updated_at <= ?");
  add_bound(args.created_since, false, " AND created_at >= ?");
  add_bound(args.created_until, true, " AND created_at <= ?");
  sql += std::string(" ORDER BY ") + order_by(args.sort) + " LIMIT ? OFFSET ?";
  // Pushed after the dates because LIMIT and OFFSET are the last placeholders. A missing limit
  // gives 100, 0 is raised to 1 and 9999 is cut to 500.
  numbers.push_back(std::clamp(args.limit.value_or(kDefaultLimit), 1u, kMaxLimit));
  numbers.push_back(args.offset.value_or(0));

  std::vector<std::string> page;
  auto done = rows::each_row(
      state.pool, sql,
      [&](db::Statement& s) {
        // SQLite numbers parameters from 1, hence the increment before each bind; both loops share
        // the index so the numbers continue where the texts end.
        int index = 0;
        for (const auto& text : texts) s.bind(++index, text);
        for (const auto number : numbers) s.bind(++index, number);
      },
      [&](db::Statement& row) { page.push_back(row.text(0)); });
  if (!done) return mcp_fail(rows::db_failure(done.error()));

  // Cut before the lock filter: a page can hold fewer notes although more follow.
  auto locked = vantorel_core::lock::locked_note_ids(state.pool);
  // Without the lock list the call fails rather than show locked notes.
  if (!locked) return mcp_fail(rows::internal("locked_note_ids: ", locked.error()));
  // The offset counts locked notes too: with limit 100 and 3 of them locked, 97 come back, yet the
  // next page starts at offset 100.
  std::erase_if(page, [&](const std::string& id) { return locked->contains(id); });

  auto metas = fetch_note_metas(state.pool, page);
  if (!metas) return mcp_fail(std::move(metas).error());
  Json notes = note_list_from_ids(page, *metas);
  Json answer = Json::object();
  // Read before the move below empties the list; it counts this page, not all matches.
  const std::size_t count = notes.size();
  answer["notes"] = std::move(notes);
  answer["count"] = count;
  return ok_json(answer);
}

McpResult<CallToolResult> VaultMcp::list_tags() const {
  const VaultMcpState& state = *shared_state();
  auto locked = vantorel_core::lock::locked_note_ids(state.pool);
  if (!locked) return mcp_fail(rows::internal("locked_note_ids: ", locked.error()));

  std::map<std::string, std::int64_t> counts;
  auto done = rows::each_row(
      state.pool, "SELECT t.tag, t.note_id FROM tags t JOIN notes n ON n.id = t.note_id WHERE n.deleted_at IS NULL",
      rows::no_params, [&](db::Statement& row) {
        // A tag found only on locked notes gets no entry at all, so its name is not revealed with
        // a zero count.
        if (!locked->contains(row.text(1))) ++counts[row.text(0)];
      });
  if (!done) return mcp_fail(rows::db_failure(done.error()));

  // Most used first; the map already holds equal counts in byte order of the tag.
  std::vector<std::pair<std::string, std::int64_t>> ordered(counts.begin(), counts.end());
  // Stability is what preserves the map's order among ties: a=2, b=5, c=2 becomes b, a, c.
  std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  Json tags = Json::array();
  for (const auto& [tag, count] : ordered) {
    Json entry = Json::object();
    entry["tag"] = tag;
    entry["count"] = count;
    tags.push_back(std::move(entry));
  }
  Json answer = Json::object();
  // The number of distinct tags, not the sum of their uses.
  answer["count"] = ordered.size();
  answer["tags"] = std::move(tags);
  return ok_json(answer);
}

}  // namespace vantorel_mcp::server
