#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "vantorel_core/db.hpp"
#include "vantorel_storage/expected.hpp"

// Embedding of queued chunks (chunk_embeddings rows with status 'pending'): shared by
// the desktop embedding worker and the headless write path.
namespace vantorel_core::embed_index {

// One queued chunk embedding as read from the database.
struct PendingChunk {
  std::string content_hash;  // the row's key
  std::string text;          // the chunk's text
  std::string title;         // the note's title stored with the row ('none' by default)
};

// The text a queued chunk is embedded as: "title: ", the title without surrounding
// white space (or "none" when nothing is left), " | text: ", then the chunk's text.
std::string chunk_embedding_text(const PendingChunk& chunk);

// Why a batch could not be embedded. model_unavailable marks a failure of the model as
// a whole (it could not be loaded, or there is none), as opposed to one of this batch's
// texts making inference fail.
struct BatchFailure {
  std::string message;
  bool model_unavailable = false;
};

// One vector per chunk of the batch, in order, or the reason for failing.
using BatchVectors = vantorel_storage::Expected<std::vector<std::vector<float>>, BatchFailure>;
using EmbedBatch = std::function<BatchVectors(std::span<const PendingChunk>)>;

struct EmbedChunksOutcome {
  std::size_t ok = 0;      // vectors stored ('active')
  std::size_t failed = 0;  // chunks marked 'failed'
  // The model was unavailable: the chunks not yet done stay 'pending' for a later try.
  bool model_unavailable = false;
};

// Up to `limit` queued chunk embeddings, in the order the database returns them.
Result<std::vector<PendingChunk>> pending_chunks(const db::Pool& pool, std::int64_t limit);

// Embeds the chunks in batches. A batch that fails is split at half its length (rounded
// down) and the front half is tried first; a single chunk that fails on its own is
// marked 'failed' (only while it is still 'pending'). Each vector is stored as an
// 'active' row with its dim and little-endian float BLOB. Store failures are logged and
// leave the chunk 'pending'. A failure with model_unavailable ends the call at once and
// marks nothing. Blocks for the whole run; each update runs on its own.
EmbedChunksOutcome embed_chunks(const db::Pool& pool, std::span<const PendingChunk> chunks, const EmbedBatch& embed);

}  // namespace vantorel_core::embed_index
