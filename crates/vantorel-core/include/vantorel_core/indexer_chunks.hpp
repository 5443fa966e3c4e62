#pragma once

#include <span>
#include <string_view>

#include "vantorel_core/chunking.hpp"
#include "vantorel_core/db.hpp"
#include "vantorel_core/parser.hpp"

// A note's chunk rows and the embedding queue.
namespace vantorel_core::indexer {

// The label stored with every queued chunk text.
inline constexpr std::string_view kEmbeddingModelLabel = "embeddinggemma-300m-q4";

// Retires the note's live chunks, stores a fresh cut of its body as live chunks,
// queues every chunk text without an embedding entry as 'pending', and deletes the
// entries of the retired hashes that no live chunk uses any more. `title` is the
// title derived from the note's path.
Result<void> index_chunks(db::Connection& conn, std::string_view note_id, std::string_view title,
                          const parser::ParsedNote& note);
Result<void> index_chunks(const db::Pool& pool, std::string_view note_id, std::string_view title,
                          const parser::ParsedNote& note);
// The same with the body already cut by `chunking::chunk_note` (body, title), so that
// the cutting can run away from the database connection.
Result<void> index_chunks(db::Connection& conn, std::string_view note_id, std::string_view title,
                          std::span<const chunking::Chunk> chunks);

// Stores the chunks as live rows of a note that has none yet (a note just inserted)
// and queues their texts as index_chunks does; nothing to retire.
Result<void> insert_chunk_rows(db::Connection& conn, std::string_view note_id, std::string_view title,
                               std::span<const chunking::Chunk> chunks);

// Re-chunks every note when the chunking rules changed: when the stored
// `chunker_version` differs from the current one, retires all live chunks, deletes
// all embedding entries and stores the current version, in one transaction under the
// vault's IndexLock, which it takes itself (the caller must not hold it). True when it
// had to retire the chunks.
Result<bool> ensure_chunker_version(const db::Pool& pool);

}  // namespace vantorel_core::indexer
