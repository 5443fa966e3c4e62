// Note-store reads of note rows with their tags: listings, look-ups by id, paths, backlinks
#include <algorithm>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "like_prefix_ranges.hpp"
#include "query_support.hpp"
#include "vantorel_core/notes.hpp"

namespace vantorel_core::notes {

namespace qs = query_support;

namespace {

constexpr std::string_view kRowQuery =
    "SELECT n.id, n.path, n.title, n.excerpt, n.created_at, n.updated_at, n.word_count, n.cover_url, n.starred "
    "FROM notes n WHERE n.deleted_at IS NULL";

// The same rows for a list of ids. The unary plus keeps SQLite on the primary key: with
// the condition on deleted_at as written above it walks every live note through the
// partial index instead, for any number of ids.
std::string rows_by_ids_sql(std::size_t count) {
  return "SELECT n.id, n.path, n.title, n.excerpt, n.created_at, n.updated_at, n.word_count, n.cover_url, n.starred "
         "FROM notes n WHERE n.id IN (" +
         qs::placeholders(count) + ") AND +n.deleted_at IS NULL";
}

std::string_view order_clause(SortOrder order) {
  switch (order) {
    case SortOrder::UpdatedDesc:
      return "n.updated_at DESC, n.path ASC";
    case SortOrder::CreatedDesc:
      return "n.created_at DESC, n.path ASC";
    case SortOrder::TitleAsc:
      return "n.title COLLATE NOCASE ASC, n.path ASC";
    case SortOrder::WordCountDesc:
      return "n.word_count DESC, n.path ASC";
  }
  return "n.updated_at DESC, n.path ASC";
}

// Reads columns id, path, title, excerpt, created_at, updated_at, word_count,
// cover_url and, when has_starred, starred.
NoteRow read_row(const db::Statement& stmt, bool has_starred) {
  NoteRow row;
  row.id = stmt.text(0);
  row.path = stmt.text(1);
  row.title = stmt.text(2);
  row.excerpt = stmt.text(3);
  row.created_at = stmt.opt_int64(4).value_or(0);
  row.updated_at = stmt.opt_int64(5).value_or(0);
  row.word_count = static_cast<std::int32_t>(stmt.opt_int64(6).value_or(0));
  row.cover_url = stmt.opt_text(7);
  if (has_starred) row.starred = stmt.opt_int64(8).value_or(0) != 0;
  return row;
}

std::vector<std::string> ids_of(const std::vector<NoteRow>& rows) {
  std::vector<std::string> ids;
  ids.reserve(rows.size());
  for (const auto& row : rows) ids.push_back(row.id);
  return qs::unique_in_order(ids);
}

// Rows keyed by note id, from one statement per slice of ids or, for more ids than one
// statement binds (a whole vault's list), from one pass over the whole table: far
// cheaper than many statements, each with its own list of ids to build and look up.
// `sql_for(n)` is the statement for n ids; n = 0 asks for the whole table.
template <class SqlFor, class OnRow>
Result<void> rows_for_ids(db::Connection& conn, std::span<const std::string> ids, SqlFor&& sql_for, OnRow&& on_row) {
  if (ids.size() <= qs::kIdsPerStatement) {
    return qs::for_each_id_batch(ids, [&](std::span<const std::string> batch) {
      return qs::query_rows(conn, sql_for(batch.size()), [&](db::Statement& stmt) { qs::bind_ids(stmt, batch); }, on_row);
    });
  }
  const std::unordered_set<std::string_view> wanted(ids.begin(), ids.end());
  return qs::query_rows(
      conn, sql_for(0), [](db::Statement&) {},
      [&](const db::Statement& stmt) {
        if (wanted.contains(stmt.text_view(0))) on_row(stmt);
      });
}

// Tags per note id, each list ascending.
Result<std::unordered_map<std::string, std::vector<std::string>>> tags_of(db::Connection& conn,
                                                                          std::span<const std::string> ids) {
  std::unordered_map<std::string, std::vector<std::string>> tags;
  auto done = rows_for_ids(
      conn, ids,
      [](std::size_t n) {
        return std::string("SELECT note_id, tag FROM tags") +
               (n == 0 ? "" : " WHERE note_id IN (" + qs::placeholders(n) + ")") + " ORDER BY note_id, tag";
      },
      [&](const db::Statement& stmt) { tags[stmt.text(0)].push_back(stmt.text(1)); });
  if (!done) return fail(std::move(done).error());
  return tags;
}

// Resolved links per target note id.
Result<std::unordered_map<std::string, std::int64_t>> backlink_counts(db::Connection& conn,
                                                                     std::span<const std::string> ids) {
  std::unordered_map<std::string, std::int64_t> backlinks;
  auto done = rows_for_ids(
      conn, ids,
      [](std::size_t n) {
        return std::string("SELECT target_id, COUNT(*) FROM links WHERE ") +
               (n == 0 ? "" : "target_id IN (" + qs::placeholders(n) + ") AND ") +
               "target_id IS NOT NULL GROUP BY target_id";
      },
      [&](const db::Statement& stmt) { backlinks[stmt.text(0)] = stmt.int64(1); });
  if (!done) return fail(std::move(done).error());
  return backlinks;
}

}  // namespace

Result<std::vector<NoteRow>> hydrate(db::Connection& conn, std::vector<NoteRow> rows) {
  if (rows.empty()) return rows;
  const auto ids = ids_of(rows);
  auto tags = tags_of(conn, ids);
  if (!tags) return fail(std::move(tags).error());

  auto backlinks = backlink_counts(conn, ids);
  if (!backlinks) return fail(std::move(backlinks).error());

  for (auto& row : rows) {
    if (auto it = tags->find(row.id); it != tags->end()) row.tags = it->second;
    if (auto it = backlinks->find(row.id); it != backlinks->end()) {
      row.backlink_count = static_cast<std::int32_t>(it->second);
    }
  }
  return rows;
}

Result<std::optional<NotePath>> path_of(const db::Pool& pool, std::string_view note_id) {
  return db::with_connection(pool, [&](db::Connection& conn) -> Result<std::optional<NotePath>> {
    std::optional<NotePath> found;
    auto done = qs::query_rows(
        conn, "SELECT id, path FROM notes WHERE id = ? AND deleted_at IS NULL",
        [&](db::Statement& stmt) { stmt.bind_all(note_id); },
        [&](const db::Statement& stmt) {
          if (!found) found = NotePath{stmt.text(0), stmt.text(1)};
        });
    if (!done) return fail(std::move(done).error());
    return found;
  });
}

Result<std::vector<NoteRow>> list(const db::Pool& pool, SortOrder order, std::int64_t limit, std::int64_t offset) {
  return db::with_connection(pool, [&](db::Connection& conn) -> Result<std::vector<NoteRow>> {
    // Every note: without a LIMIT clause SQLite sorts with its merge sorter, not a
    // b-tree that a limit could prune (an offset at or below 0 skips nothing).
    const bool every_note = limit < 1 && offset <= 0;
    const std::string sql = std::string(kRowQuery) + " ORDER BY " + std::string(order_clause(order)) +
                            (every_note ? "" : " LIMIT ? OFFSET ?");
    std::vector<NoteRow> rows;
    auto done = qs::query_rows(
        conn, sql,
        [&](db::Statement& stmt) {
          if (!every_note) stmt.bind_all(limit >= 1 ? limit : std::int64_t{-1}, offset);
        },
        [&](const db::Statement& stmt) { rows.push_back(read_row(stmt, true)); });
    if (!done) return fail(std::move(done).error());
    return hydrate(conn, std::move(rows));
  });
}

Result<std::vector<NoteRow>> list_tagged(const db::Pool& pool, SortOrder order, std::span<const std::string> tags) {
  // Driven by the tagged ids (the unary "+" keeps the planner off the live-note index,
  // which would walk every live note). A comparison without case cannot use the tag
  // index by itself: the index ranges of the tag's spellings pick the rows it tests.
  std::string sql = "SELECT n.id, n.path, n.title, n.excerpt, n.created_at, n.updated_at, n.word_count, n.cover_url, "
                    "n.starred FROM notes n WHERE +n.deleted_at IS NULL";
  std::vector<std::string> texts;
  for (const auto& tag : tags) {
    sql += " AND n.id IN (SELECT t.note_id FROM " + prefix_ranges_join("r", "tags t", "t.tag", tag, texts) +
           " WHERE t.tag = ? COLLATE NOCASE)";
    texts.push_back(tag);
  }
  sql += " ORDER BY " + std::string(order_clause(order));
  return db::with_connection(pool, [&](db::Connection& conn) -> Result<std::vector<NoteRow>> {
    std::vector<NoteRow> rows;
    auto done = qs::query_rows(
        conn, sql,
        [&](db::Statement& stmt) {
          int index = 1;
          for (const auto& text : texts) stmt.bind(index++, std::string_view(text));
        },
        [&](const db::Statement& stmt) { rows.push_back(read_row(stmt, true)); });
    if (!done) return fail(std::move(done).error());
    return hydrate(conn, std::move(rows));
  });
}

Result<std::vector<NoteRow>> bare_rows_by_ids(db::Connection& conn, std::span<const std::string> note_ids) {
  std::vector<NoteRow> rows;
  if (note_ids.empty()) return rows;
  const auto ids = qs::unique_in_order(note_ids);
  auto done = qs::for_each_id_batch(ids, [&](std::span<const std::string> batch) {
    return qs::query_rows(
        conn, rows_by_ids_sql(batch.size()), [&](db::Statement& stmt) { qs::bind_ids(stmt, batch); },
        [&](const db::Statement& stmt) { rows.push_back(read_row(stmt, true)); });
  });
  if (!done) return fail(std::move(done).error());
  return rows;
}

Result<std::vector<NoteRow>> rows_by_ids(db::Connection& conn, std::span<const std::string> note_ids) {
  auto rows = bare_rows_by_ids(conn, note_ids);
  if (!rows) return fail(std::move(rows).error());
  return hydrate(conn, std::move(*rows));
}

Result<std::vector<NoteRow>> rows_by_ids(const db::Pool& pool, std::span<const std::string> note_ids) {
  if (note_ids.empty()) return std::vector<NoteRow>{};
  return db::with_connection(pool, [&](db::Connection& conn) { return rows_by_ids(conn, note_ids); });
}

Result<std::vector<NoteRow>> hydrate(const db::Pool& pool, std::vector<NoteRow> rows) {
  if (rows.empty()) return rows;
  return db::with_connection(pool, [&](db::Connection& conn) { return hydrate(conn, std::move(rows)); });
}

Result<std::vector<NoteRow>> backlinks_of(const db::Pool& pool, std::string_view note_id) {
  return db::with_connection(pool, [&](db::Connection& conn) -> Result<std::vector<NoteRow>> {
    auto sources = qs::text_column(
        conn,
        "SELECT DISTINCT l.source_id FROM links l JOIN notes n ON n.id = l.source_id WHERE l.target_id = ? AND "
        "n.deleted_at IS NULL ORDER BY n.updated_at DESC",
        note_id);
    if (!sources) return fail(std::move(sources).error());
    if (sources->empty()) return std::vector<NoteRow>{};

    // Each row with its raw updated_at, so that rows read in several batches can be
    // merged into one order (NULL last, as the database sorts it).
    std::vector<std::pair<std::optional<std::int64_t>, NoteRow>> read;
    std::size_t batches = 0;
    auto done = qs::for_each_id_batch(*sources, [&](std::span<const std::string> batch) {
      ++batches;
      const std::string sql =
          "SELECT n.id, n.path, n.title, n.excerpt, n.created_at, n.updated_at, n.word_count, n.cover_url FROM notes n "
          "WHERE n.id IN (" +
          qs::placeholders(batch.size()) + ") AND +n.deleted_at IS NULL ORDER BY n.updated_at DESC";
      return qs::query_rows(
          conn, sql, [&](db::Statement& stmt) { qs::bind_ids(stmt, batch); },
          [&](const db::Statement& stmt) { read.emplace_back(stmt.opt_int64(5), read_row(stmt, false)); });
    });
    if (!done) return fail(std::move(done).error());
    if (batches > 1) {
      std::stable_sort(read.begin(), read.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    }

    std::vector<NoteRow> rows;
    rows.reserve(read.size());
    for (auto& entry : read) rows.push_back(std::move(entry.second));
    const auto ids = ids_of(rows);
    auto tags = tags_of(conn, ids);
    if (!tags) return fail(std::move(tags).error());
    for (auto& row : rows) {
      if (auto it = tags->find(row.id); it != tags->end()) row.tags = it->second;
    }
    return rows;
  });
}

}  // namespace vantorel_core::notes
