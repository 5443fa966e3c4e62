// The note metadata the tools answer with, read through the core library's note rows.
#include <string>

#include "vantorel_core/notes.hpp"
#include "vantorel_mcp/note_records.hpp"

namespace vantorel_mcp::server {

namespace db = vantorel_core::db;

McpResult<NoteMetaMap> fetch_note_metas(const db::Pool& pool, std::span<const std::string> ids) {
  if (ids.empty()) return NoteMetaMap{};
  auto rows = vantorel_core::notes::rows_by_ids(pool, ids);
  if (!rows) return mcp_fail(McpError::internal_error("db: " + rows.error().message()));
  NoteMetaMap metas;
  add_metas(metas, std::move(*rows));
  return metas;
}

void add_metas(NoteMetaMap& metas, std::vector<NoteMeta> rows) {
  for (auto& row : rows) {
    std::string id = row.id;
    metas.insert_or_assign(std::move(id), std::move(row));
  }
}

Json note_list_from_ids(std::span<const std::string> ids, const NoteMetaMap& metas) {
  Json out = Json::array();
  for (const auto& id : ids) {
    if (const auto it = metas.find(id); it != metas.end()) out.push_back(note_to_json(it->second));
  }
  return out;
}

Json note_list_from_ranked(std::span<const std::pair<std::string, float>> ranked, const NoteMetaMap& metas) {
  Json out = Json::array();
  for (const auto& [id, similarity] : ranked) {
    if (const auto it = metas.find(id); it != metas.end()) out.push_back(note_to_json(it->second, std::nullopt, similarity));
  }
  return out;
}

}  // namespace vantorel_mcp::server
