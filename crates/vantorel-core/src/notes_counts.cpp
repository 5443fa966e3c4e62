// Note-store reads: live-note count, every path, and tag counts
#include "query_support.hpp"
#include "vantorel_core/notes.hpp"

namespace vantorel_core::notes {

namespace qs = query_support;

Result<std::int64_t> count_live(const db::Pool& pool) {
  return db::with_connection(pool, [&](db::Connection& conn) -> Result<std::int64_t> {
    std::int64_t count = 0;
    auto done = qs::query_rows(
        conn, "SELECT COUNT(*) FROM notes WHERE deleted_at IS NULL", [](db::Statement&) {},
        [&](const db::Statement& stmt) { count = stmt.int64(0); });
    if (!done) return fail(std::move(done).error());
    return count;
  });
}

Result<std::vector<PathEntry>> all_paths(db::Connection& conn) {
  std::vector<PathEntry> entries;
  auto done = qs::query_rows(
      conn, "SELECT id, path, title FROM notes WHERE deleted_at IS NULL ORDER BY path", [](db::Statement&) {},
      [&](const db::Statement& stmt) { entries.push_back(PathEntry{stmt.text(0), stmt.text(1), stmt.text(2)}); });
  if (!done) return fail(std::move(done).error());
  return entries;
}

Result<std::vector<PathEntry>> all_paths(const db::Pool& pool) {
  return db::with_connection(pool, [&](db::Connection& conn) { return all_paths(conn); });
}

Result<std::vector<NoteTag>> live_note_tags(const db::Pool& pool) {
  return db::with_connection(pool, [&](db::Connection& conn) -> Result<std::vector<NoteTag>> {
    std::vector<NoteTag> tags;
    auto done = qs::query_rows(
        conn, "SELECT t.tag, t.note_id FROM tags t JOIN notes n ON n.id = t.note_id WHERE n.deleted_at IS NULL",
        [](db::Statement&) {}, [&](const db::Statement& stmt) { tags.push_back(NoteTag{stmt.text(0), stmt.text(1)}); });
    if (!done) return fail(std::move(done).error());
    return tags;
  });
}

Result<std::vector<TagCount>> tag_counts(const db::Pool& pool) {
  return db::with_connection(pool, [&](db::Connection& conn) -> Result<std::vector<TagCount>> {
    std::vector<TagCount> counts;
    auto done = qs::query_rows(
        conn,
        "SELECT t.tag, COUNT(*) AS c FROM tags t JOIN notes n ON n.id = t.note_id WHERE n.deleted_at IS NULL "
        "GROUP BY t.tag ORDER BY c DESC, t.tag COLLATE NOCASE ASC",
        [](db::Statement&) {}, [&](const db::Statement& stmt) { counts.push_back(TagCount{stmt.text(0), stmt.int64(1)}); });
    if (!done) return fail(std::move(done).error());
    return counts;
  });
}

}  // namespace vantorel_core::notes
