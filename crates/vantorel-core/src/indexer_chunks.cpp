// Indexer step: writes a note's chunk rows and queues their embeddings
#include <unordered_set>

#include "query_support.hpp"
#include "vantorel_core/chunking.hpp"
#include "vantorel_core/indexer_chunks.hpp"

namespace vantorel_core::indexer {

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

  std::unordered_set<std::string_view> new_hashes;
  new_hashes.reserve(chunks.size());
  for (const auto& chunk : chunks) {
    new_hashes.insert(chunk.content_hash);
    if (auto done = conn.execute(
            "INSERT INTO chunks (id, note_id, chunk_idx, chunk_type, content_hash, content_preview, heading_path, "
            "start_line, end_line, start_byte, end_byte, token_count, deleted_at) VALUES (?, ?, ?, 'Prose', ?, ?, ?, ?, "
            "?, ?, ?, ?, NULL)",
            chunk.id, note_id, chunk.chunk_idx, chunk.content_hash, chunk.content_preview, chunk.heading_path,
            chunk.start_line, chunk.end_line, chunk.start_byte, chunk.end_byte, chunk.token_count);
        !done) {
      return done;
    }
    if (auto done = conn.execute(
            "INSERT INTO chunk_embeddings (content_hash, text, title, model_version, status, updated_at) VALUES (?, ?, "
            "?, ?, 'pending', ?) ON CONFLICT(content_hash) DO NOTHING",
            chunk.content_hash, chunk.content, title, kEmbeddingModelLabel, db::now_ms());
        !done) {
      return done;
    }
  }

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
