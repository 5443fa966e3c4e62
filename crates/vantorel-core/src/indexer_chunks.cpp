// Indexer step: writes a note's chunk rows and queues their embeddings
#include <algorithm>
#include <array>
#include <string>
#include <unordered_set>

#include "deferred_chunk_rows.hpp"
#include "query_support.hpp"
#include "vantorel_core/chunking.hpp"
#include "vantorel_core/indexer_chunks.hpp"

namespace vantorel_core::indexer {

namespace {

// Rows per INSERT statement: one statement per many chunks instead of one per chunk,
// with few enough distinct statement texts to stay in the connection's cache.
constexpr std::size_t kRowsPerInsert = 32;

// One chunk row to write: its note and the title the note's path gives.
struct RowRef {
  std::string_view note_id;
  std::string_view title;
  const chunking::Chunk* chunk;
};

std::string chunk_insert_text(std::size_t rows) {
  std::string sql =
      "INSERT INTO chunks (id, note_id, chunk_idx, chunk_type, content_hash, content_preview, heading_path, start_line, "
      "end_line, start_byte, end_byte, token_count, deleted_at) VALUES ";
  for (std::size_t r = 0; r < rows; ++r) {
    sql.append(r == 0 ? "" : ", ").append("(?, ?, ?, 'Prose', ?, ?, ?, ?, ?, ?, ?, ?, NULL)");
  }
  return sql;
}

// The label and time are bound once, as ?1 and ?2; each row's hash, text and title follow.
std::string queue_insert_text(std::size_t rows) {
  std::string sql = "INSERT INTO chunk_embeddings (content_hash, text, title, model_version, status, updated_at) VALUES ";
  for (std::size_t r = 0; r < rows; ++r) {
    const std::size_t first = 3 + 3 * r;
    sql.append(r == 0 ? "" : ", ")
        .append("(?")
        .append(std::to_string(first))
        .append(", ?")
        .append(std::to_string(first + 1))
        .append(", ?")
        .append(std::to_string(first + 2))
        .append(", ?1, 'pending', ?2)");
  }
  sql.append(" ON CONFLICT(content_hash) DO NOTHING");
  return sql;
}

// The statement texts for 1 to kRowsPerInsert rows, built once (one table per builder):
// the hot single-row statements of a scan need no text of their own per chunk.
template <std::string (*RowsText)(std::size_t)>
const std::string& statement_text(std::size_t rows) {
  static const auto texts = [] {
    std::array<std::string, kRowsPerInsert + 1> all;
    for (std::size_t n = 1; n <= kRowsPerInsert; ++n) all[n] = RowsText(n);
    return all;
  }();
  return texts[rows];
}

Result<void> insert_chunks(db::Connection& conn, std::span<const RowRef> rows) {
  const std::string& sql = statement_text<chunk_insert_text>(rows.size());
  auto stmt = conn.prepare(sql);
  if (!stmt) return fail(std::move(stmt).error());
  int index = 0;
  for (const auto& row : rows) {
    const auto& chunk = *row.chunk;
    stmt->bind(++index, chunk.id);
    stmt->bind(++index, row.note_id);
    stmt->bind(++index, chunk.chunk_idx);
    stmt->bind(++index, chunk.content_hash);
    stmt->bind(++index, chunk.content_preview);
    stmt->bind(++index, chunk.heading_path);
    stmt->bind(++index, chunk.start_line);
    stmt->bind(++index, chunk.end_line);
    stmt->bind(++index, chunk.start_byte);
    stmt->bind(++index, chunk.end_byte);
    stmt->bind(++index, chunk.token_count);
  }
  return stmt->run();
}

// A text already queued keeps its entry (the first row of a hash wins, also within
// one statement).
Result<void> queue_texts(db::Connection& conn, std::span<const RowRef> rows, std::int64_t now) {
  const std::string& sql = statement_text<queue_insert_text>(rows.size());
  auto stmt = conn.prepare(sql);
  if (!stmt) return fail(std::move(stmt).error());
  stmt->bind(1, kEmbeddingModelLabel);
  stmt->bind(2, now);
  int index = 2;
  for (const auto& row : rows) {
    stmt->bind(++index, row.chunk->content_hash);
    // A big note's chunk can be most of its text: the database reads it where it lies.
    stmt->bind_unowned(++index, row.chunk->content);
    stmt->bind(++index, row.title);
  }
  return stmt->run();
}

// Runs `write` on the rows a statement's worth at a time.
template <typename Write>
Result<void> in_statements(std::span<const RowRef> rows, Write&& write, std::size_t per = kRowsPerInsert) {
  for (std::size_t start = 0; start < rows.size(); start += per) {
    if (auto done = write(rows.subspan(start, std::min(per, rows.size() - start))); !done) return done;
  }
  return {};
}

Result<void> insert_rows(db::Connection& conn, std::span<const RowRef> rows) {
  if (auto done = in_statements(rows, [&](auto part) { return insert_chunks(conn, part); }); !done) return done;
  const std::int64_t now = db::now_ms();
  return in_statements(rows, [&](auto part) { return queue_texts(conn, part, now); });
}

}  // namespace

Result<void> insert_chunk_rows(db::Connection& conn, std::string_view note_id, std::string_view title,
                               std::span<const chunking::Chunk> chunks) {
  std::vector<RowRef> rows;
  rows.reserve(chunks.size());
  for (const auto& chunk : chunks) rows.push_back({note_id, title, &chunk});
  return insert_rows(conn, rows);
}

void detail::DeferredChunkRows::add(std::string_view note_id, std::string_view title,
                                    std::span<const chunking::Chunk> chunks) {
  if (chunks.empty()) return;
  notes_.push_back({std::string(note_id), std::string(title)});
  for (const auto& chunk : chunks) {
    chunking::Chunk& copy = chunks_.emplace_back();
    copy.id = chunk.id;
    copy.content_hash = chunk.content_hash;
    copy.content_preview = chunk.content_preview;
    copy.heading_path = chunk.heading_path;
    copy.content = chunk.content;
    copy.chunk_idx = chunk.chunk_idx;
    copy.start_line = chunk.start_line;
    copy.end_line = chunk.end_line;
    copy.start_byte = chunk.start_byte;
    copy.end_byte = chunk.end_byte;
    copy.token_count = chunk.token_count;
    note_of_.push_back(notes_.size() - 1);
  }
}

void detail::DeferredChunkRows::clear() {
  notes_.clear();
  chunks_.clear();
  note_of_.clear();
}

Result<void> detail::DeferredChunkRows::write(db::Connection& conn) {
  std::vector<RowRef> rows;
  rows.reserve(chunks_.size());
  for (std::size_t c = 0; c < chunks_.size(); ++c) {
    const Note& note = notes_[note_of_[c]];
    rows.push_back({note.id, note.title, &chunks_[c]});
  }
  // One row per statement here: a statement of several rows opens a statement journal,
  // and with the batch's many other pages in the cache its pages spill to a temporary
  // file, which costs more than the statements saved.
  auto done = in_statements(rows, [&](auto part) { return insert_chunks(conn, part); }, 1);
  if (done) {
    // Stable, so that of two rows with one text the earlier note's still queues it.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const RowRef& a, const RowRef& b) { return a.chunk->content_hash < b.chunk->content_hash; });
    const std::int64_t now = db::now_ms();
    done = in_statements(rows, [&](auto part) { return queue_texts(conn, part, now); });
  }
  clear();
  return done;
}

Result<void> index_chunks(db::Connection& conn, std::string_view note_id, std::string_view title,
                          const parser::ParsedNote& note) {
  const auto chunks = chunking::chunk_note(note.body, title);
  return index_chunks(conn, note_id, title, chunks);
}

Result<void> index_chunks(db::Connection& conn, std::string_view note_id, std::string_view title,
                          std::span<const chunking::Chunk> chunks) {
  auto old_hashes = query_support::text_column(
      conn, "SELECT content_hash FROM chunks WHERE note_id = ? AND deleted_at IS NULL", note_id);
  if (!old_hashes) return fail(std::move(old_hashes).error());
  if (auto done = conn.execute("UPDATE chunks SET deleted_at = ? WHERE note_id = ? AND deleted_at IS NULL", db::now_ms(),
                               note_id);
      !done) {
    return done;
  }

  if (auto done = insert_chunk_rows(conn, note_id, title, chunks); !done) return done;

  std::unordered_set<std::string_view> new_hashes;
  new_hashes.reserve(chunks.size());
  for (const auto& chunk : chunks) new_hashes.insert(chunk.content_hash);
  for (const auto& hash : *old_hashes) {
    // A hash that a new chunk has again is live: its entry stays without asking the
    // database, whose check would walk every retired chunk row of that hash.
    if (new_hashes.contains(hash)) continue;
    if (auto done = conn.execute(
            "DELETE FROM chunk_embeddings WHERE content_hash = ?1 AND NOT EXISTS (SELECT 1 FROM chunks c WHERE "
            "c.content_hash = ?1 AND c.deleted_at IS NULL)",
            hash);
        !done) {
      return done;
    }
  }
  return {};
}

Result<void> index_chunks(const db::Pool& pool, std::string_view note_id, std::string_view title,
                          const parser::ParsedNote& note) {
  return db::with_connection(pool, [&](db::Connection& conn) { return index_chunks(conn, note_id, title, note); });
}

}  // namespace vantorel_core::indexer
