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

// The rows' positions by note id; rows that repeat an id are completed from the first.
class RowPositions {
 public:
  explicit RowPositions(const std::vector<NoteRow>& rows) {
    first_.reserve(rows.size());
    std::vector<std::size_t> distinct;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (first_.emplace(rows[i].id, i).second) distinct.push_back(i);
    }
    repeats_ = distinct.size() != rows.size();
    whole_table_ = distinct.size() > qs::kIdsPerStatement;
    if (whole_table_) return;
    for (const std::size_t i : distinct) ids_.push_back(rows[i].id);
  }
  // More ids than one statement binds: the caller reads the whole table instead.
  bool whole_table() const { return whole_table_; }
  // The distinct ids in order, when not whole_table().
  const std::vector<std::string>& ids() const { return ids_; }
  bool repeats() const { return repeats_; }

  // The row for a note id, looked up once per run of equal ids (tag rows come by note).
  NoteRow* find(std::vector<NoteRow>& rows, std::string_view id) {
    if (last_ == nullptr || id != last_id_) {
      const auto it = first_.find(id);
      last_ = it == first_.end() ? nullptr : &rows[it->second];
      last_id_.assign(id);
    }
    return last_;
  }

  // Gives every row that repeats an id the tags and count of its first row.
  void fill_repeats(std::vector<NoteRow>& rows) const {
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const NoteRow& first = rows[first_.at(rows[i].id)];
      if (&first == &rows[i]) continue;
      rows[i].tags = first.tags;
      rows[i].backlink_count = first.backlink_count;
    }
  }

 private:
  std::unordered_map<std::string_view, std::size_t> first_;
  std::vector<std::string> ids_;
  bool repeats_ = false;
  bool whole_table_ = false;
  NoteRow* last_ = nullptr;
  std::string last_id_;
};

// Reads each row of one statement per slice of ids or, for more ids than one statement
// binds (a whole vault's list), of one pass over the whole table: far cheaper than many
// statements, each with its own list of ids to build and look up. `sql_for(n)` is the
// statement for n ids; n = 0 asks for the whole table, whose rows of other notes
// `on_row` skips.
template <class SqlFor, class OnRow>
Result<void> rows_for_ids(db::Connection& conn, const RowPositions& positions, SqlFor&& sql_for, OnRow&& on_row) {
  if (positions.whole_table()) return qs::query_rows(conn, sql_for(0), [](db::Statement&) {}, on_row);
  return qs::for_each_id_batch(positions.ids(), [&](std::span<const std::string> batch) {
    return qs::query_rows(conn, sql_for(batch.size()), [&](db::Statement& stmt) { qs::bind_ids(stmt, batch); }, on_row);
  });
}

// Fills each row's tags (ascending) straight from the tag rows.
Result<void> read_tags(db::Connection& conn, std::vector<NoteRow>& rows, RowPositions& positions) {
  return rows_for_ids(
      conn, positions,
      [](std::size_t n) {
        return std::string("SELECT note_id, tag FROM tags") +
               (n == 0 ? "" : " WHERE note_id IN (" + qs::placeholders(n) + ")") + " ORDER BY note_id, tag";
      },
      [&](const db::Statement& stmt) {
        if (NoteRow* row = positions.find(rows, stmt.text_view(0))) row->tags.push_back(stmt.text(1));
      });
}

// Fills each row's count of resolved links to it.
Result<void> read_backlink_counts(db::Connection& conn, std::vector<NoteRow>& rows, RowPositions& positions) {
  return rows_for_ids(
      conn, positions,
      [](std::size_t n) {
        return std::string("SELECT target_id, COUNT(*) FROM links WHERE ") +
               (n == 0 ? "" : "target_id IN (" + qs::placeholders(n) + ") AND ") +
               "target_id IS NOT NULL GROUP BY target_id";
      },
      [&](const db::Statement& stmt) {
        if (NoteRow* row = positions.find(rows, stmt.text_view(0))) {
          row->backlink_count = static_cast<std::int32_t>(stmt.int64(1));
        }
      });
}

}  // namespace

Result<std::vector<NoteRow>> hydrate(db::Connection& conn, std::vector<NoteRow> rows) {
  if (rows.empty()) return rows;
  RowPositions positions(rows);
  if (auto done = read_tags(conn, rows, positions); !done) return fail(std::move(done).error());
  if (auto done = read_backlink_counts(conn, rows, positions); !done) return fail(std::move(done).error());
  if (positions.repeats()) positions.fill_repeats(rows);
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
    RowPositions positions(rows);
    if (auto tagged = read_tags(conn, rows, positions); !tagged) return fail(std::move(tagged).error());
    if (positions.repeats()) positions.fill_repeats(rows);
    return rows;
  });
}

}  // namespace vantorel_core::notes
