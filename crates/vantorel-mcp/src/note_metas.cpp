// Tool answers: note metadata (title, dates, tags, backlinks) loaded for a set of note ids
#include <functional>
#include <string>

#include "vantorel_core/sqlite.hpp"
#include "vantorel_mcp/note_records.hpp"

namespace vantorel_mcp::server {

namespace {

namespace db = vantorel_core::db;
using vantorel_core::Result;
using vantorel_core::fail;

// Loads note metadata for a set of ids and turns it into JSON lists. fetch_note_metas borrows one
// pooled connection for three queries, covering notes, tags and backlink counts, which load()
// joins in memory by note id; the first query to fail ends the load. The list builders then walk
// the caller's ids, so the order of the database rows does not affect the answer, and ids missing
// from the map are skipped.
std::int32_t low_32_bits(std::int64_t value) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(value)); }

// Binds one id to each placeholder, so sql must hold exactly ids.size() of them. on_row runs while
// the statement stands on a row and has to copy out what it wants to keep, because the next step
// moves on.
Result<void> bind_and_collect(db::Connection& conn, const std::string& sql, std::span<const std::string> ids,
                              const std::function<void(db::Statement&)>& on_row) {
  auto statement = conn.prepare(sql);
  if (!statement) return fail(std::move(statement).error());
  int index = 0;
  // SQLite numbers parameters from 1, hence the increment before the bind.
  for (const auto& id : ids) statement->bind(++index, id);
  for (;;) {
    auto more = statement->step();
    if (!more) return fail(std::move(more).error());
    if (!*more) return {};
    on_row(*statement);
  }
}

Result<NoteMetaMap> load(db::Connection& conn, std::span<const std::string> ids) {
  const std::string list = placeholders(ids.size());

  std::vector<NoteMeta> rows;
  auto notes = bind_and_collect(
      conn,
      "SELECT id, path, title, excerpt, created_at, updated_at, word_count, starred FROM notes WHERE id IN (" + list +
          // "+" keeps SQLite on the primary key instead of the deleted_at index.
          ") AND +deleted_at IS NULL",
      ids, [&](db::Statement& row) {
        NoteMeta meta;
        meta.id = row.text(0);
        meta.path = row.text(1);
        meta.title = row.opt_text(2).value_or("");
        meta.excerpt = row.opt_text(3).value_or("");
        meta.created_at = row.opt_int64(4).value_or(0);
        meta.updated_at = row.opt_int64(5).value_or(0);
        // Keeps the low 32 bits rather than clamping: 4294967297 becomes 1.
        meta.word_count = low_32_bits(row.opt_int64(6).value_or(0));
        meta.starred = row.int64(7) != 0;
        rows.push_back(std::move(meta));
      });
  if (!notes) return fail(std::move(notes).error());

  std::unordered_map<std::string, std::vector<std::string>> tags;
  // Rows arrive sorted by tag within a note, and push_back keeps that order in the answer.
  auto tag_rows = bind_and_collect(conn, "SELECT note_id, tag FROM tags WHERE note_id IN (" + list + ") ORDER BY note_id, tag",
                                   ids, [&](db::Statement& row) { tags[row.text(0)].push_back(row.text(1)); });
  if (!tag_rows) return fail(std::move(tag_rows).error());

  std::unordered_map<std::string, std::int64_t> backlinks;
  // GROUP BY yields no row for a note without incoming links, so such a note keeps the
  // backlink_count that NoteMeta starts with.
  auto link_rows = bind_and_collect(
      conn,
      "SELECT target_id, COUNT(*) FROM links WHERE target_id IN (" + list +
          ") AND target_id IS NOT NULL GROUP BY target_id",
      ids, [&](db::Statement& row) { backlinks[row.text(0)] = row.int64(1); });
  if (!link_rows) return fail(std::move(link_rows).error());

  NoteMetaMap out;
  for (auto& meta : rows) {
    if (auto group = tags.find(meta.id); group != tags.end()) meta.tags = std::move(group->second);
    if (auto count = backlinks.find(meta.id); count != backlinks.end()) meta.backlink_count = low_32_bits(count->second);
    // The key needs its own copy, because meta, id included, is moved into the map in the same
    // call.
    std::string id = meta.id;
    out.insert_or_assign(std::move(id), std::move(meta));
  }
  return out;
}

}  // namespace

McpResult<NoteMetaMap> fetch_note_metas(const db::Pool& pool, std::span<const std::string> ids) {
  // Nothing to look up, so no connection is taken and no IN list is built from zero placeholders.
  if (ids.empty()) return NoteMetaMap{};
  auto loaded = db::with_connection(pool, [&](db::Connection& conn) { return load(conn, ids); });
  if (!loaded) return mcp_fail(McpError::internal_error("db: " + loaded.error().message()));
  return std::move(*loaded);
}

Json note_list_from_ids(std::span<const std::string> ids, const NoteMetaMap& metas) {
  Json out = Json::array();
  // An id given twice is listed twice, and one without a live note leaves no gap or null behind.
  for (const auto& id : ids) {
    if (const auto it = metas.find(id); it != metas.end()) out.push_back(note_to_json(it->second));
  }
  return out;
}

Json note_list_from_ranked(std::span<const std::pair<std::string, float>> ranked, const NoteMetaMap& metas) {
  Json out = Json::array();
  // Keeps the ranking's order and does not sort by similarity itself; the score is only passed on
  // to the note object.
  for (const auto& [id, similarity] : ranked) {
    if (const auto it = metas.find(id); it != metas.end()) out.push_back(note_to_json(it->second, std::nullopt, similarity));
  }
  return out;
}

}  // namespace vantorel_mcp::server
