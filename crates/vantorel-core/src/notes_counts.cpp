// Note-store reads: live-note count, every path, and tag counts
#include <string_view>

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

namespace {

// The tags of live notes counted as every tag row less those of dead notes: joining
// each tag row with its note costs twenty times a count over the tag index alone, and
// dead notes are few. Every tag row belongs to a note row (a note's tags are purged
// with it). The gate skips the read of the whole notes table when no note is dead, as
// the two counts come from the small indexes.
constexpr std::string_view kLiveTagCounts =
    "WITH gate(any_dead) AS MATERIALIZED ("
    "SELECT (SELECT COUNT(*) FROM notes) > (SELECT COUNT(*) FROM notes WHERE deleted_at IS NULL)), "
    "dead AS MATERIALIZED (SELECT n.id FROM gate g, notes n WHERE g.any_dead AND n.deleted_at IS NOT NULL), "
    "every_tag AS (SELECT tag, COUNT(*) AS c FROM tags GROUP BY tag), "
    "dead_tag AS (SELECT t.tag, COUNT(*) AS c FROM dead d JOIN tags t ON t.note_id = d.id GROUP BY t.tag) "
    "SELECT e.tag, e.c - COALESCE(x.c, 0) AS c FROM every_tag e LEFT JOIN dead_tag x ON x.tag = e.tag "
    "WHERE e.c > COALESCE(x.c, 0) ORDER BY c DESC, e.tag COLLATE NOCASE ASC";

}  // namespace

Result<std::vector<TagCount>> tag_counts(const db::Pool& pool) {
  return db::with_connection(pool, [&](db::Connection& conn) -> Result<std::vector<TagCount>> {
    std::vector<TagCount> counts;
    auto done = qs::query_rows(
        conn,
        kLiveTagCounts,
        [](db::Statement&) {}, [&](const db::Statement& stmt) { counts.push_back(TagCount{stmt.text(0), stmt.int64(1)}); });
    if (!done) return fail(std::move(done).error());
    return counts;
  });
}

}  // namespace vantorel_core::notes
