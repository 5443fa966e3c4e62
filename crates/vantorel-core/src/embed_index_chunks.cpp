// Embedding of queued chunks: reads pending rows, runs the model batch, stores or marks them
#include "vantorel_core/embed_index_chunks.hpp"

#include <memory>

#include <spdlog/spdlog.h>

#include "vantorel_core/embed_index.hpp"
#include "vantorel_core/logging.hpp"
#include "vantorel_storage/unicode.hpp"

namespace vantorel_core::embed_index {

namespace {

// Records of this module carry its own target, sharing the sinks of the process's log.
spdlog::logger& log() {
  // Built on the first call and kept by the static pointer until the process ends, so the returned
  // reference stays valid between calls.
  static const std::shared_ptr<spdlog::logger> logger = logging::target_logger("vantorel_core::embed_index");
  return *logger;
}

// Vector, dimension and 'active' status go out in one UPDATE, so a row cannot become active while
// still holding an older vector. The number of rows changed is not checked here.
Result<void> store_vector(const db::Pool& pool, const std::string& hash, const std::vector<float>& vector) {
  return db::with_connection(pool, [&](db::Connection& conn) -> Result<void> {
    const std::string bytes = vec_to_bytes(vector);
    return conn.execute(
        "UPDATE chunk_embeddings SET vec = ?, dim = ?, status = 'active', updated_at = ?\n"
        "         WHERE content_hash = ?",
        db::Blob{bytes}, static_cast<std::int64_t>(vector.size()), db::now_ms(), hash);
  });
}

// The test on 'pending' leaves a row alone if it has become active in the meantime, so a late
// failure cannot hide a vector that is already stored.
Result<void> mark_failed(const db::Pool& pool, const std::string& hash) {
  return db::with_connection(pool, [&](db::Connection& conn) -> Result<void> {
    return conn.execute(
        "UPDATE chunk_embeddings SET status = 'failed', updated_at = ?\n"
        "         WHERE content_hash = ? AND status = 'pending'",
        db::now_ms(), hash);
  });
}

}  // namespace

// Reading does not claim the rows: they stay 'pending' until embed_chunks stores or marks them, so
// a second call before that can return the same chunks. Without an ORDER BY, the choice of rows
// under the limit is left to SQLite.
Result<std::vector<PendingChunk>> pending_chunks(const db::Pool& pool, std::int64_t limit) {
  return db::with_connection(pool, [&](db::Connection& conn) -> Result<std::vector<PendingChunk>> {
    auto statement = conn.prepare(
        "SELECT content_hash, text, title FROM chunk_embeddings\n"
        "         WHERE status = 'pending' LIMIT ?");
    if (!statement) return fail(std::move(statement).error());
    statement->bind(1, limit);
    std::vector<PendingChunk> out;
    for (;;) {
      auto row = statement->step();
      if (!row) return fail(std::move(row).error());
      if (!*row) return out;
      out.push_back({statement->text(0), statement->text(1), statement->text(2)});
    }
  });
}

// A title of " Plan " with the text "Buy milk" gives "title: Plan | text: Buy milk"; a title that
// is blank after trimming is written as "none".
std::string chunk_embedding_text(const PendingChunk& chunk) {
  const std::string_view title = vantorel_storage::unicode::trim(chunk.title);
  std::string text = "title: ";
  text.append(title.empty() ? std::string_view("none") : title);
  text.append(" | text: ");
  text.append(chunk.text);
  return text;
}

// A failing batch is halved until the chunk at fault stands alone. With four chunks of which the
// third is bad, 1-4 fails, 1-2 is stored, 3-4 fails, 3 is marked failed and 4 is stored. The spans
// on the stack point into the caller's chunks, which must outlive the call.
EmbedChunksOutcome embed_chunks(const db::Pool& pool, std::span<const PendingChunk> chunks, const EmbedBatch& embed) {
  EmbedChunksOutcome outcome;
  std::vector<std::span<const PendingChunk>> stack;
  // An empty batch must not get onto the stack: the single-chunk branch below calls front() on
  // whatever is left.
  if (!chunks.empty()) stack.push_back(chunks);
  while (!stack.empty()) {
    const auto batch = stack.back();
    stack.pop_back();
    auto vectors = embed(batch);

    if (vectors) {
      // If the model returns fewer vectors than chunks, the surplus chunks stay pending and are
      // counted neither as ok nor as failed.
      const std::size_t pairs = std::min(batch.size(), vectors->size());
      for (std::size_t i = 0; i < pairs; ++i) {
        if (auto stored = store_vector(pool, batch[i].content_hash, (*vectors)[i]); stored) {
          ++outcome.ok;
        } else {
          log().warn("embed: store failed error={} hash={}", stored.error().message(), batch[i].content_hash);
        }
      }
      continue;
    }

    if (vectors.error().model_unavailable) {
      // Not the chunks' fault: marking them 'failed' would lose them for good.
      log().warn("embed: model unavailable, chunks stay pending error={}", vectors.error().message);
      outcome.model_unavailable = true;
      return outcome;
    }
    if (batch.size() > 1) {
      const std::size_t half = batch.size() / 2;
      // The second half is pushed first so that the first half is popped next and chunks are
      // handled in their original order. Five chunks split into two and three, so both halves
      // always hold at least one.
      stack.push_back(batch.subspan(half));
      stack.push_back(batch.first(half));
      continue;
    }
    const std::string& hash = batch.front().content_hash;
    if (auto marked = mark_failed(pool, hash); marked) {
      log().warn("embed: chunk poisoned (mark_failed) hash={} error={}", hash, vectors.error().message);
      ++outcome.failed;
    } else {
      log().error("mark_failed write failed error={} hash={}", marked.error().message(), hash);
    }
  }
  return outcome;
}

}  // namespace vantorel_core::embed_index
