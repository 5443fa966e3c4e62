// The full-text index: writing a note's FTS row, back-filling, and ranked full-text queries
#include <algorithm>

#include <fmt/format.h>
#include <tbb/parallel_for.h>

#include "query_support.hpp"
#include "vantorel_core/app_meta.hpp"
#include "vantorel_core/fts.hpp"
#include "vantorel_core/path_text.hpp"

namespace vantorel_core::fts {

namespace {

namespace qs = query_support;

Result<std::string> joined_column(db::Connection& conn, std::string_view sql, std::string_view note_id,
                                  std::string_view separator) {
  std::string out;
  bool first = true;
  auto done = qs::query_rows(
      conn, sql, [&](db::Statement& stmt) { stmt.bind_all(note_id); },
      [&](const db::Statement& stmt) {
        if (!first) out.append(separator);
        out.append(stmt.text_view(0));
        first = false;
      });
  if (!done) return fail(std::move(done).error());
  return out;
}

Result<std::vector<SearchHit>> collect(db::Statement& stmt) {
  std::vector<SearchHit> hits;
  for (;;) {
    auto row = stmt.step();
    if (!row) return fail(std::move(row).error());
    if (!*row) break;
    hits.push_back(SearchHit{stmt.text(0), -stmt.real(1)});
  }
  return hits;
}

}  // namespace

namespace {

// A note's three texts, before or after preprocessing.
struct RowTexts {
  std::string title;
  std::string body;
  std::string tags;

  bool operator==(const RowTexts&) const = default;
  RowTexts preprocessed() const { return RowTexts{preprocess(title), preprocess(body), preprocess(tags)}; }
};

// The note's row texts, not yet preprocessed, from its note, chunk, tag and alias rows;
// none when no live note has this id. Without `with_body` the body is left empty.
Result<std::optional<RowTexts>> raw_row_texts(db::Connection& conn, std::string_view note_id, bool with_body = true) {
  std::optional<std::string> title;
  std::string path;
  {
    auto stmt = conn.prepare("SELECT path, title FROM notes WHERE id = ? AND deleted_at IS NULL");
    if (!stmt) return fail(std::move(stmt).error());
    stmt->bind_all(note_id);
    auto row = stmt->step();
    if (!row) return fail(std::move(row).error());
    if (!*row) return std::optional<RowTexts>();
    path = stmt->text(0);
    title = stmt->opt_text(1);
  }
  std::string title_text = path_text::title_or_file_name(title.value_or(""), path);

  Result<std::string> body = std::string();
  if (with_body) {
    body = joined_column(conn,
                         "SELECT ce.text FROM chunks c JOIN chunk_embeddings ce ON ce.content_hash = c.content_hash "
                         "WHERE c.note_id = ? AND c.deleted_at IS NULL ORDER BY c.chunk_idx",
                         note_id, "\n");
    if (!body) return fail(std::move(body).error());
  }
  auto tags = joined_column(conn, "SELECT tag FROM tags WHERE note_id = ?", note_id, " ");
  if (!tags) return fail(std::move(tags).error());
  // Aliases follow the title, each after one space.
  auto aliases = qs::query_rows(
      conn, "SELECT alias FROM note_aliases WHERE note_id = ?", [&](db::Statement& stmt) { stmt.bind_all(note_id); },
      [&](const db::Statement& stmt) {
        title_text.push_back(' ');
        title_text.append(stmt.text_view(0));
      });
  if (!aliases) return fail(std::move(aliases).error());
  return std::optional<RowTexts>(RowTexts{std::move(title_text), std::move(*body), std::move(*tags)});
}

// Runs `write` in its own transaction when the caller has none; inside a caller's
// transaction it is part of that one (a savepoint would make FTS5 write out its
// pending terms).
template <typename F>
Result<void> in_transaction(db::Connection& conn, F&& write) {
  std::optional<db::Transaction> tx;
  if (!conn.in_transaction()) {
    auto begun = db::Transaction::begin(conn);
    if (!begun) return fail(std::move(begun).error());
    tx.emplace(std::move(*begun));
  }
  if (auto done = write(); !done) return done;
  if (tx) return tx->commit();
  return {};
}

Result<std::int64_t> assign_number(db::Connection& conn, std::string_view note_id) {
  if (auto done = conn.execute("INSERT OR IGNORE INTO notes_fts_map (note_id) VALUES (?)", note_id); !done) {
    return fail(std::move(done).error());
  }
  auto stmt = conn.prepare("SELECT rowid FROM notes_fts_map WHERE note_id = ?");
  if (!stmt) return fail(std::move(stmt).error());
  stmt->bind_all(note_id);
  auto row = stmt->step();
  if (!row) return fail(std::move(row).error());
  if (!*row) return fail(CoreError::sql(0, "(code: 0) notes_fts_map has no row for the note"));
  return stmt->int64(0);
}

// Removes the previous row under this number and inserts the new one in a single
// statement, so that no failure can leave the note without its row.
Result<void> write_row(db::Connection& conn, std::int64_t rowid, std::string_view title, std::string_view body,
                       std::string_view tags) {
  auto stmt = conn.prepare("INSERT OR REPLACE INTO notes_fts (rowid, title, body, tags) VALUES (?, ?, ?, ?)");
  if (!stmt) return fail(std::move(stmt).error());
  // The body can be a big note's whole text: the database reads it where it lies.
  stmt->bind(1, rowid).bind(2, title).bind_unowned(3, body).bind(4, tags);
  return stmt->run();
}

Result<void> write_row(db::Connection& conn, std::int64_t rowid, const RowTexts& texts) {
  return write_row(conn, rowid, texts.title, texts.body, texts.tags);
}

Result<void> upsert_texts(db::Connection& conn, std::string_view note_id, std::string_view title,
                          std::string_view body, std::string_view tags) {
  return in_transaction(conn, [&]() -> Result<void> {
    auto rowid = assign_number(conn, note_id);
    if (!rowid) return fail(std::move(rowid).error());
    return write_row(conn, *rowid, title, body, tags);
  });
}

Result<void> upsert_texts(db::Connection& conn, std::string_view note_id, const RowTexts& texts) {
  return upsert_texts(conn, note_id, texts.title, texts.body, texts.tags);
}

// The texts stored under this number; none when there is no row (or a NULL text, which
// no write of ours stores).
Result<std::optional<RowTexts>> stored_row(db::Connection& conn, std::int64_t rowid) {
  auto stmt = conn.prepare("SELECT title, body, tags FROM notes_fts WHERE rowid = ?");
  if (!stmt) return fail(std::move(stmt).error());
  stmt->bind_all(rowid);
  auto row = stmt->step();
  if (!row) return fail(std::move(row).error());
  if (!*row || stmt->is_null(0) || stmt->is_null(1) || stmt->is_null(2)) return std::optional<RowTexts>();
  return std::optional<RowTexts>(RowTexts{stmt->text(0), stmt->text(1), stmt->text(2)});
}

// One note of a back-fill block.
struct BackfillRow {
  std::int64_t rowid = 0;
  std::optional<RowTexts> texts;  // none for a note that is no longer live
  std::optional<RowTexts> stored;
  bool differs = false;
};

// The bodies of a block of notes, as raw_row_texts would join them, with the texts read
// in the order they are stored. A scan queues a batch's texts in the order of their
// hashes, so one note's texts lie far apart: fetched note by note, nearly every text
// would cost a page read; sorted by row, each page is read once.
Result<std::vector<std::string>> block_bodies(db::Connection& conn,
                                              std::span<const std::pair<std::int64_t, std::string>> notes) {
  struct Piece {
    std::int64_t text_row;
    std::size_t note;
    std::int64_t chunk_idx;
  };
  std::vector<Piece> pieces;
  for (std::size_t k = 0; k < notes.size(); ++k) {
    auto done = qs::query_rows(
        conn,
        "SELECT c.chunk_idx, ce.rowid FROM chunks c JOIN chunk_embeddings ce ON ce.content_hash = c.content_hash "
        "WHERE c.note_id = ? AND c.deleted_at IS NULL",
        [&](db::Statement& stmt) { stmt.bind_all(notes[k].second); },
        [&](const db::Statement& stmt) { pieces.push_back({stmt.int64(1), k, stmt.int64(0)}); });
    if (!done) return fail(std::move(done).error());
  }
  std::sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) { return a.text_row < b.text_row; });

  std::vector<std::vector<std::pair<std::int64_t, std::string>>> texts(notes.size());
  for (std::size_t p = 0; p < pieces.size(); ++p) {
    auto& into = texts[pieces[p].note];
    if (p > 0 && pieces[p - 1].text_row == pieces[p].text_row) {
      into.emplace_back(pieces[p].chunk_idx, texts[pieces[p - 1].note].back().second);
      continue;
    }
    auto stmt = conn.prepare("SELECT text FROM chunk_embeddings WHERE rowid = ?");
    if (!stmt) return fail(std::move(stmt).error());
    stmt->bind_all(pieces[p].text_row);
    auto row = stmt->step();
    if (!row) return fail(std::move(row).error());
    // The row was there a moment ago, in the same transaction.
    into.emplace_back(pieces[p].chunk_idx, *row ? stmt->text(0) : std::string());
  }

  std::vector<std::string> bodies(notes.size());
  for (std::size_t k = 0; k < notes.size(); ++k) {
    auto& parts = texts[k];
    std::stable_sort(parts.begin(), parts.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 0; i < parts.size(); ++i) {
      if (i > 0) bodies[k].push_back('\n');
      bodies[k].append(parts[i].second);
    }
  }
  return bodies;
}

// Writes one block of notes (ascending numbers) in the caller's transaction: reads
// their note rows and stored rows, preprocesses and compares on every core, and
// rewrites the rows that differ. Returns how many of the notes were live.
Result<std::uint32_t> backfill_block(db::Connection& conn,
                                     std::span<const std::pair<std::int64_t, std::string>> notes) {
  auto bodies = block_bodies(conn, notes);
  if (!bodies) return fail(std::move(bodies).error());
  std::vector<BackfillRow> block(notes.size());
  for (std::size_t k = 0; k < notes.size(); ++k) {
    block[k].rowid = notes[k].first;
    auto texts = raw_row_texts(conn, notes[k].second, false);
    if (!texts) return fail(std::move(texts).error());
    block[k].texts = std::move(*texts);
    if (!block[k].texts) continue;
    block[k].texts->body = std::move((*bodies)[k]);
    auto stored = stored_row(conn, block[k].rowid);
    if (!stored) return fail(std::move(stored).error());
    block[k].stored = std::move(*stored);
  }
  tbb::parallel_for(std::size_t{0}, block.size(), [&](std::size_t k) {
    BackfillRow& row = block[k];
    if (!row.texts) return;
    row.texts = row.texts->preprocessed();
    row.differs = row.stored != row.texts;
  });
  std::uint32_t live = 0;
  for (const auto& row : block) {
    if (!row.texts) continue;
    ++live;
    if (!row.differs) continue;
    if (auto done = write_row(conn, row.rowid, *row.texts); !done) return fail(std::move(done).error());
  }
  return live;
}

}  // namespace

Result<bool> sync_note(db::Connection& conn, std::string_view note_id) {
  auto texts = raw_row_texts(conn, note_id);
  if (!texts) return fail(std::move(texts).error());
  if (!*texts) return false;
  if (auto done = upsert_texts(conn, note_id, (*texts)->preprocessed()); !done) return fail(std::move(done).error());
  return true;
}

Result<bool> sync_note(db::Connection& conn, std::string_view note_id, std::string_view preprocessed_body) {
  auto texts = raw_row_texts(conn, note_id, false);
  if (!texts) return fail(std::move(texts).error());
  if (!*texts) return false;
  if (auto done =
          upsert_texts(conn, note_id, preprocess((*texts)->title), preprocessed_body, preprocess((*texts)->tags));
      !done) {
    return fail(std::move(done).error());
  }
  return true;
}

Result<bool> sync_note(const db::Pool& pool, std::string_view note_id) {
  return db::with_connection(pool, [&](db::Connection& conn) { return sync_note(conn, note_id); });
}

Result<void> upsert(db::Connection& conn, std::string_view note_id, std::string_view title, std::string_view body,
                    std::string_view tags) {
  return upsert_texts(conn, note_id, RowTexts{preprocess(title), preprocess(body), preprocess(tags)});
}

Result<void> upsert(const db::Pool& pool, std::string_view note_id, std::string_view title, std::string_view body,
                    std::string_view tags) {
  return db::with_connection(pool, [&](db::Connection& conn) { return upsert(conn, note_id, title, body, tags); });
}

Result<void> remove(db::Connection& conn, std::string_view note_id) {
  std::optional<std::int64_t> rowid;
  {
    auto stmt = conn.prepare("SELECT rowid FROM notes_fts_map WHERE note_id = ?");
    if (!stmt) return fail(std::move(stmt).error());
    stmt->bind_all(note_id);
    auto row = stmt->step();
    if (!row) return fail(std::move(row).error());
    if (*row) rowid = stmt->int64(0);
  }
  if (!rowid) return {};
  return conn.execute("DELETE FROM notes_fts WHERE rowid = ?", *rowid);
}

Result<void> remove(const db::Pool& pool, std::string_view note_id) {
  return db::with_connection(pool, [&](db::Connection& conn) { return remove(conn, note_id); });
}

// Gives the same table as synchronising every live note one by one in path order, in
// far less time: the live notes without a number get theirs first, in path order (as
// those synchronisations would hand them out); the rows are then written in batched
// transactions in the order of their numbers (FTS5 writes out its pending terms
// whenever a lower number follows a higher one), and a row that already holds what the
// synchronisation would write is left as it is, which after a full scan is every row.
Result<std::uint32_t> backfill_if_needed(const db::Pool& pool) {
  return db::with_connection(pool, [&](db::Connection& conn) -> Result<std::uint32_t> {
    auto flag = db::app_meta::get(conn, db::app_meta::kFtsBackfilled);
    if (!flag) return fail(std::move(flag).error());
    if (*flag && **flag == "true") return 0u;

    auto ids = qs::text_column(conn, "SELECT id FROM notes WHERE deleted_at IS NULL ORDER BY path");
    if (!ids) return fail(std::move(ids).error());
    std::vector<std::pair<std::int64_t, std::string>> numbered;
    numbered.reserve(ids->size());
    constexpr std::size_t kNotesPerTransaction = 2000;
    for (std::size_t start = 0; start < ids->size(); start += kNotesPerTransaction) {
      const std::size_t end = std::min(ids->size(), start + kNotesPerTransaction);
      auto done = in_transaction(conn, [&]() -> Result<void> {
        for (std::size_t k = start; k < end; ++k) {
          auto rowid = assign_number(conn, (*ids)[k]);
          if (!rowid) return fail(std::move(rowid).error());
          numbered.emplace_back(*rowid, std::move((*ids)[k]));
        }
        return {};
      });
      if (!done) return fail(std::move(done).error());
    }
    std::sort(numbered.begin(), numbered.end());

    std::uint32_t written = 0;
    for (std::size_t start = 0; start < numbered.size(); start += kNotesPerTransaction) {
      const std::size_t end = std::min(numbered.size(), start + kNotesPerTransaction);
      auto done = in_transaction(conn, [&]() -> Result<void> {
        auto live = backfill_block(conn, std::span(numbered).subspan(start, end - start));
        if (!live) return fail(std::move(live).error());
        written += *live;
        return {};
      });
      if (!done) return fail(std::move(done).error());
    }
    if (auto done = db::app_meta::set(conn, db::app_meta::kFtsBackfilled, "true"); !done) {
      return fail(std::move(done).error());
    }
    return written;
  });
}

Result<std::vector<SearchHit>> search(db::Connection& conn, std::string_view search_text, std::uint32_t limit) {
  const std::string expression = build_match_expression(search_text);
  if (expression.empty() || limit == 0) return std::vector<SearchHit>{};
  auto stmt = conn.prepare(
      "SELECT m.note_id AS note_id, bm25(notes_fts, 3.0, 1.0, 2.5) AS raw_score FROM notes_fts f JOIN notes_fts_map m "
      "ON m.rowid = f.rowid WHERE notes_fts MATCH ? ORDER BY raw_score ASC LIMIT ?");
  if (!stmt) return fail(std::move(stmt).error());
  stmt->bind_all(expression, static_cast<std::int64_t>(limit));
  return collect(*stmt);
}

Result<std::vector<SearchHit>> search(const db::Pool& pool, std::string_view search_text, std::uint32_t limit) {
  if (build_match_expression(search_text).empty() || limit == 0) return std::vector<SearchHit>{};
  return db::with_connection(pool, [&](db::Connection& conn) { return search(conn, search_text, limit); });
}

Result<std::vector<SearchHit>> search_within(db::Connection& conn, std::string_view search_text,
                                             std::span<const std::string> note_ids, std::uint32_t limit) {
  const std::string expression = build_match_expression(search_text);
  if (expression.empty() || note_ids.empty() || limit == 0) return std::vector<SearchHit>{};
  std::vector<SearchHit> all;
  auto done = qs::for_each_id_batch(note_ids, [&](std::span<const std::string> batch) -> Result<void> {
    // The batch's rows are tested on each match before it is scored (the unary plus keeps
    // the set out of the full-text table's own plan, which would run the whole query once
    // per row): a narrow scope then costs the walk of the matching rows, not their scores.
    auto stmt = conn.prepare(
        "SELECT m.note_id AS note_id, bm25(notes_fts, 3.0, 1.0, 2.5) AS raw_score FROM notes_fts f JOIN notes_fts_map "
        "m ON m.rowid = f.rowid WHERE notes_fts MATCH ? AND +f.rowid IN (SELECT rowid FROM notes_fts_map WHERE "
        "note_id IN (" +
        qs::placeholders(batch.size()) + ")) ORDER BY raw_score ASC LIMIT ?");
    if (!stmt) return fail(std::move(stmt).error());
    stmt->bind(1, expression);
    qs::bind_ids(*stmt, batch, 2);
    stmt->bind(static_cast<int>(batch.size()) + 2, static_cast<std::int64_t>(limit));
    auto hits = collect(*stmt);
    if (!hits) return fail(std::move(hits).error());
    all.insert(all.end(), std::make_move_iterator(hits->begin()), std::make_move_iterator(hits->end()));
    return {};
  });
  if (!done) return fail(std::move(done).error());
  std::stable_sort(all.begin(), all.end(), [](const SearchHit& a, const SearchHit& b) { return a.score > b.score; });
  if (all.size() > limit) all.resize(limit);
  return all;
}

Result<std::vector<SearchHit>> search_within(const db::Pool& pool, std::string_view search_text,
                                             std::span<const std::string> note_ids, std::uint32_t limit) {
  if (build_match_expression(search_text).empty() || note_ids.empty() || limit == 0) return std::vector<SearchHit>{};
  return db::with_connection(pool, [&](db::Connection& conn) { return search_within(conn, search_text, note_ids, limit); });
}

}  // namespace vantorel_core::fts
