// Single-note lookups of the live note rows.
#include "vantorel_core/notes_lookup.hpp"

#include "query_support.hpp"

namespace vantorel_core::notes {

namespace qs = query_support;

namespace {

// Keeps a NULL column apart from an empty string: NULL gives nullopt, "" gives an engaged optional
// holding "".
std::optional<std::string> optional_text(const db::Statement& stmt, int column) {
  if (stmt.is_null(column)) return std::nullopt;
  return stmt.text(column);
}

}  // namespace

// Finding no live note at the path is a success holding nullopt; only a database failure comes
// back as an error. A note whose deleted_at is set is passed over even when its path matches.
Result<std::optional<std::string>> live_id_at_path(const db::Pool& pool, std::string_view rel_path) {
  return db::with_connection(pool, [&](db::Connection& conn) -> Result<std::optional<std::string>> {
    std::optional<std::string> found;
    auto done = qs::query_rows(
        conn, "SELECT id FROM notes WHERE path = ? AND deleted_at IS NULL LIMIT 1",
        [&](db::Statement& stmt) { stmt.bind_all(rel_path); },
        [&](const db::Statement& stmt) { found = stmt.text(0); });
    if (!done) return fail(std::move(done).error());
    return found;
  });
}

// Has the same three outcomes as live_id_at_path: an error, nullopt for an unknown or deleted id,
// or the values.
Result<std::optional<NoteMeta>> meta_of(const db::Pool& pool, std::string_view note_id) {
  return db::with_connection(pool, [&](db::Connection& conn) -> Result<std::optional<NoteMeta>> {
    std::optional<NoteMeta> found;
    auto done = qs::query_rows(
        conn, "SELECT title, frontmatter_json, starred FROM notes WHERE id = ? AND deleted_at IS NULL LIMIT 1",
        [&](db::Statement& stmt) { stmt.bind_all(note_id); },
        [&](const db::Statement& stmt) {
          // The positions follow the SELECT list. A NULL starred reads as false, and any number
          // but 0 as true.
          found = NoteMeta{optional_text(stmt, 0), optional_text(stmt, 1), !stmt.is_null(2) && stmt.int64(2) != 0};
        });
    if (!done) return fail(std::move(done).error());
    return found;
  });
}

}  // namespace vantorel_core::notes
