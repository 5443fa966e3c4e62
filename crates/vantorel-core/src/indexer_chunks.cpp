// Indexer step: writes a note's chunk rows and queues their embeddings
#include <algorithm>
#include <string>
#include <unordered_set>

#include "query_support.hpp"
#include "vantorel_core/chunking.hpp"
#include "vantorel_core/indexer_chunks.hpp"

namespace vantorel_core::indexer {

namespace {

// Rows per INSERT statement: one statement per few chunks instead of one per chunk,
// with few enough distinct statement texts to stay in the connection's cache.
constexpr std::size_t kRowsPerInsert = 8;

Result<void> insert_chunks(db::Connection& conn, std::string_view note_id, std::span<const chunking::Chunk> chunks) {
  std::string sql =
      "INSERT INTO chunks (id, note_id, chunk_idx, chunk_type, content_hash, content_preview, heading_path, start_line, "
      "end_line, start_byte, end_byte, token_count, deleted_at) VALUES ";
  for (std::size_t r = 0; r < chunks.size(); ++r) {
    sql.append(r == 0 ? "" : ", ").append("(?, ?, ?, 'Prose', ?, ?, ?, ?, ?, ?, ?, ?, NULL)");
  }
  auto stmt = conn.prepare(sql);
  if (!stmt) return fail(std::move(stmt).error());
  int index = 0;
  for (const auto& chunk : chunks) {
    stmt->bind(++index, chunk.id);
    stmt->bind(++index, note_id);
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
Result<void> queue_texts(db::Connection& conn, std::string_view title, std::span<const chunking::Chunk> chunks) {
  // The title, label and time are bound once, as ?1 to ?3; each row's hash and text follow.
  std::string sql = "INSERT INTO chunk_embeddings (content_hash, text, title, model_version, status, updated_at) VALUES ";
  for (std::size_t r = 0; r < chunks.size(); ++r) {
    sql.append(r == 0 ? "" : ", ")
        .append("(?")
        .append(std::to_string(4 + 2 * r))
        .append(", ?")
        .append(std::to_string(5 + 2 * r))
        .append(", ?1, ?2, 'pending', ?3)");
  }
  sql.append(" ON CONFLICT(content_hash) DO NOTHING");
  auto stmt = conn.prepare(sql);
  if (!stmt) return fail(std::move(stmt).error());
  stmt->bind(1, title);
  stmt->bind(2, kEmbeddingModelLabel);
  stmt->bind(3, db::now_ms());
  int index = 3;
  for (const auto& chunk : chunks) {
    stmt->bind(++index, chunk.content_hash);
    stmt->bind(++index, chunk.content);
  }
  return stmt->run();
}

}  // namespace

Result<void> insert_chunk_rows(db::Connection& conn, std::string_view note_id, std::string_view title,
                               std::span<const chunking::Chunk> chunks) {
  for (std::size_t start = 0; start < chunks.size(); start += kRowsPerInsert) {
    const auto part = chunks.subspan(start, std::min(kRowsPerInsert, chunks.size() - start));
    if (auto done = insert_chunks(conn, note_id, part); !done) return done;
    if (auto done = queue_texts(conn, title, part); !done) return done;
  }
  return {};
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
