// list_notes and list_tags: filtered pages of notes and tag counts, locked notes left out.
#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tools/listing_dates.hpp"
#include "tools/search_rows.hpp"
#include "vantorel_core/notes.hpp"
#include "vantorel_core/notes_filter.hpp"
#include "vantorel_core/lock.hpp"
#include "vantorel_mcp/note_records.hpp"
#include "vantorel_mcp/server.hpp"
#include "vantorel_storage/unicode.hpp"

namespace vantorel_mcp::server {

namespace {

namespace unicode = vantorel_storage::unicode;
using unicode::ascii_lower;

constexpr std::uint32_t kDefaultLimit = 100;
constexpr std::uint32_t kMaxLimit = 500;

vantorel_core::notes::FilterOrder list_order(const std::optional<std::string>& sort) {
  using vantorel_core::notes::FilterOrder;
  const std::string key = sort ? ascii_lower(*sort) : std::string();
  if (key == "updated_desc") return FilterOrder::UpdatedDesc;
  if (key == "updated_asc") return FilterOrder::UpdatedAsc;
  if (key == "created_desc") return FilterOrder::CreatedDesc;
  if (key == "created_asc") return FilterOrder::CreatedAsc;
  return FilterOrder::Path;
}

std::string trim_folder(std::string_view text) {
  text = unicode::trim(text);
  while (!text.empty() && text.front() == '/') text.remove_prefix(1);
  while (!text.empty() && text.back() == '/') text.remove_suffix(1);
  return std::string(text);
}

}  // namespace

McpResult<CallToolResult> VaultMcp::list_notes(ListArgs args) const {
  const VaultMcpState& state = *shared_state();
  // SQLite would end the text at a NUL and match a shorter folder.
  if (args.folder && args.folder->find('\0') != std::string::npos) {
    return mcp_fail(McpError::invalid_params("folder must not contain NUL characters"));
  }
  vantorel_core::notes::NoteFilter filter;
  if (args.folder) filter.folder = trim_folder(*args.folder);
  set_date_bounds(filter, args);
  auto page = vantorel_core::notes::filtered_ids(state.pool, filter, list_order(args.sort),
                                                 std::clamp(args.limit.value_or(kDefaultLimit), 1u, kMaxLimit),
                                                 args.offset.value_or(0));
  if (!page) return mcp_fail(rows::db_failure(page.error()));

  // Cut before the lock filter: a page can hold fewer notes although more follow.
  auto locked = vantorel_core::lock::locked_note_ids(state.pool);
  if (!locked) return mcp_fail(rows::internal("locked_note_ids: ", locked.error()));
  std::erase_if(*page, [&](const std::string& id) { return locked->contains(id); });

  auto metas = fetch_note_metas(state.pool, *page);
  if (!metas) return mcp_fail(std::move(metas).error());
  Json notes = note_list_from_ids(*page, *metas);
  Json answer = Json::object();
  const std::size_t count = notes.size();
  answer["notes"] = std::move(notes);
  answer["count"] = count;
  return ok_json(answer);
}

McpResult<CallToolResult> VaultMcp::list_tags() const {
  const VaultMcpState& state = *shared_state();
  auto locked = vantorel_core::lock::locked_note_ids(state.pool);
  if (!locked) return mcp_fail(rows::internal("locked_note_ids: ", locked.error()));

  auto tag_rows = vantorel_core::notes::live_note_tags(state.pool);
  if (!tag_rows) return mcp_fail(rows::db_failure(tag_rows.error()));
  std::map<std::string, std::int64_t> counts;
  for (const auto& row : *tag_rows) {
    if (!locked->contains(row.note_id)) ++counts[row.tag];
  }

  // Most used first; the map already holds equal counts in byte order of the tag.
  std::vector<std::pair<std::string, std::int64_t>> ordered(counts.begin(), counts.end());
  std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  Json tags = Json::array();
  for (const auto& [tag, count] : ordered) {
    Json entry = Json::object();
    entry["tag"] = tag;
    entry["count"] = count;
    tags.push_back(std::move(entry));
  }
  Json answer = Json::object();
  answer["count"] = ordered.size();
  answer["tags"] = std::move(tags);
  return ok_json(answer);
}

}  // namespace vantorel_mcp::server
