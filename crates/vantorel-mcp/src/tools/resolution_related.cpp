// The related_notes tool: notes whose embeddings lie closest to a note's
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/resolution.hpp"
#include "tools/search_rows.hpp"
#include "tools/write_path.hpp"
#include "vantorel_core/embed_index.hpp"
#include "vantorel_mcp/note_records.hpp"
#include "vantorel_mcp/server.hpp"

namespace vantorel_mcp::server {

namespace {

namespace db = vantorel_core::db;

// Finds the notes nearest in meaning to a given one and returns them as ranked note objects. The
// path is turned into the id of a live note, the embedding index gives ranked pairs for that id,
// and metadata fetched for the paired ids completes them. The same computation serves read_note
// and related_notes, which both check the lock beforehand and turn its failure into an empty list.
constexpr std::uint32_t kDefaultLimit = 5;
constexpr std::uint32_t kMaxLimit = 20;

}  // namespace

McpResult<Json> related_for_path(VaultMcpState& state, std::string_view path, std::size_t limit) {
  const std::string rel = lookup_form(path);
  std::optional<std::string> id;
  auto looked_up = rows::each_row(
      state.pool, "SELECT id FROM notes WHERE path = ? AND deleted_at IS NULL",
      [&](db::Statement& s) { s.bind(1, rel); }, [&](db::Statement& row) { id = row.text(0); });
  if (!looked_up) return mcp_fail(rows::db_failure(looked_up.error()));
  // An unindexed or trashed path is an empty result, not an error.
  if (!id) return Json::array();

  auto pairs = vantorel_core::embed_index::related_notes(state.pool, state.centroids, *id, limit);
  if (!pairs) return mcp_fail(rows::internal("related_notes: ", pairs.error()));
  if (pairs->empty()) return Json::array();

  std::vector<std::string> ids;
  ids.reserve(pairs->size());
  // The ids serve only to fetch metadata; the order and scores still come from the pairs.
  for (const auto& pair : *pairs) ids.push_back(pair.first);
  auto metas = fetch_note_metas(state.pool, ids);
  if (!metas) return mcp_fail(std::move(metas).error());
  return note_list_from_ranked(*pairs, *metas);
}

McpResult<CallToolResult> VaultMcp::related_notes(RelatedArgs args) const {
  VaultMcpState& state = *shared_state();
  // Unlike the computation below, a failed lock check does fail the tool.
  if (auto unlocked = ensure_path_unlocked(state, args.path); !unlocked) return mcp_fail(std::move(unlocked).error());
  const std::uint32_t limit = std::clamp(args.limit.value_or(kDefaultLimit), 1u, kMaxLimit);
  // The related computation never fails the tool: no list is an empty list.
  auto related = related_for_path(state, args.path, limit);
  Json list = related ? std::move(*related) : Json::array();

  Json answer = Json::object();
  answer["path"] = args.path;
  answer["count"] = list.size();
  answer["related"] = std::move(list);
  return ok_json(answer);
}

}  // namespace vantorel_mcp::server
