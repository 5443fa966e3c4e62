// The write path, last step: re-indexing written notes and embedding their new chunks
#include <mutex>
#include <vector>

#include "tools/write_path.hpp"
#include "vantorel_core/embed_index_chunks.hpp"
#include "vantorel_core/index_lock.hpp"
#include "vantorel_core/reindex.hpp"
#include "vantorel_core/sqlite.hpp"

namespace vantorel_mcp::server {

namespace {

namespace db = vantorel_core::db;
namespace embed_index = vantorel_core::embed_index;
using vantorel_core::Result;
using vantorel_core::fail;

// Bounds the time one write holds the index lock: at most 256 chunks.
constexpr int kMaxPasses = 16;
constexpr std::int64_t kChunksPerPass = 16;

// One model call at a time in the process; inference runs on this thread.
embed_index::BatchVectors embed_batch(VaultMcpState::LockedEmbedder& model,
                                      std::span<const embed_index::PendingChunk> chunks) {
  std::vector<std::string> texts;
  texts.reserve(chunks.size());
  for (const auto& chunk : chunks) texts.push_back(embed_index::chunk_embedding_text(chunk));
  // Taken only after the texts are built, so other threads wait for the model call and not for the
  // preparation.
  std::lock_guard guard(model.mutex);
  auto vectors = model.embedder.embed_raw(texts);
  if (!vectors) return vantorel_storage::unexpected(embed_index::BatchFailure{"embed: " + vectors.error().message()});
  return std::move(*vectors);
}

}  // namespace

McpResult<void> sync_after_write(const VaultMcpState& state, const VaultChanges& batch) {
  // Runs with or without a model, and before this function takes the index lock. A server without
  // an embedder is finished after this step.
  auto applied = vantorel_core::indexer::reindex_paths(state.pool, state.vault_root, {}, batch);
  if (!applied) return mcp_fail(McpError::internal_error("reindex: " + applied.error().message()));
  if (!state.embedder) return {};

  // Held until the function returns, so fetching pending chunks and storing their vectors happen
  // under one lock in every pass.
  auto lock = vantorel_core::IndexLock::acquire(state.vault_root);
  if (!lock) return mcp_fail(McpError::internal_error("index lock: " + lock.error().message()));
  VaultMcpState::LockedEmbedder& model = *state.embedder;
  const embed_index::EmbedBatch embed = [&model](std::span<const embed_index::PendingChunk> chunks) {
    return embed_batch(model, chunks);
  };
  // Each pass asks again for up to 16 pending chunks, not only those of this batch. With 40
  // pending and all of them stored, the passes take 16, 16 and 8, and the fourth finds none.
  // Chunks beyond the last pass stay pending.
  for (int pass = 0; pass < kMaxPasses; ++pass) {
    auto chunks = embed_index::pending_chunks(state.pool, kChunksPerPass);
    if (!chunks) return mcp_fail(McpError::internal_error("db: " + chunks.error().message()));
    if (chunks->empty()) break;
    const auto outcome = embed_index::embed_chunks(state.pool, *chunks, embed);
    // A pass that neither stored nor failed anything made no progress, and repeating it could
    // fetch the same chunks again. Failed chunks do not become an error of the write.
    if (outcome.ok == 0 && outcome.failed == 0) break;
  }
  return {};
}

}  // namespace vantorel_mcp::server
