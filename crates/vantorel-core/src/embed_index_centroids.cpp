// Per-note mean vectors of the chunk embeddings, cached for related-note queries
#include <cmath>
#include <mutex>
#include <unordered_map>

#include <sqlite3.h>

#include "embed_index_math.hpp"
#include "query_support.hpp"
#include "vantorel_core/embed_index.hpp"

namespace vantorel_core::embed_index {

namespace qs = query_support;

namespace {

struct Accumulator {
  std::vector<float> sum;
  std::uint32_t count = 0;
};

// Divides by the count, then by the length: a sum of (6, 8) over 2 chunks gives the mean (3, 4) of
// length 5, and so (0.6, 0.8). The count must be at least 1, which the first row of each note
// ensures. A mean of all zeros stays as it is, since it has no direction to scale.
void scale_to_mean_unit(Accumulator& acc) {
  const float inverse = 1.0f / static_cast<float>(acc.count);
  for (float& x : acc.sum) x *= inverse;
  float squares = 0.0f;
  for (float x : acc.sum) squares += x * x;
  if (squares > 0.0f) {
    const float length = std::sqrt(squares);
    for (float& x : acc.sum) x /= length;
  }
}

}  // namespace

// Keeps one running sum per note while the rows stream by, so the chunk vectors are never all in
// memory at once. Notes without an active embedding do not appear in the result.
Result<CentroidList> note_vectors(const db::Pool& pool) {
  return db::with_connection(pool, [&](db::Connection& conn) -> Result<CentroidList> {
    // Notes in the order first met, each with its running sum.
    std::vector<std::pair<std::string, Accumulator>> notes;
    // Holds positions rather than pointers, because `notes` moves its elements when it grows.
    std::unordered_map<std::string, std::size_t> index_of;
    // Lives outside the row callback so its buffer is reused from row to row.
    std::string note_id;
    auto done = qs::query_rows(
        conn,
        "SELECT c.note_id AS note_id, e.vec AS vec FROM chunk_embeddings e JOIN chunks c ON c.content_hash = "
        "e.content_hash AND c.deleted_at IS NULL JOIN notes n ON n.id = c.note_id AND n.deleted_at IS NULL WHERE "
        "e.status = 'active' AND e.vec IS NOT NULL",
        [](db::Statement&) {},
        [&](const db::Statement& stmt) {
          note_id.assign(stmt.text_view(0));
          // Decoded straight from SQLite's buffer: this runs for every chunk of the vault.
          const auto* data = static_cast<const unsigned char*>(sqlite3_column_blob(stmt.raw(), 1));
          const std::size_t n = math::float_count(static_cast<std::size_t>(sqlite3_column_bytes(stmt.raw(), 1)));
          // notes.size() is the position the new note is about to take; for a known note the entry
          // is left alone.
          auto [it, inserted] = index_of.try_emplace(note_id, notes.size());
          if (inserted) {
            Accumulator acc;
            acc.sum.resize(n);
            for (std::size_t i = 0; i < n; ++i) acc.sum[i] = math::float_at(data, i);
            acc.count = 1;
            notes.emplace_back(note_id, std::move(acc));
            return;
          }
          Accumulator& acc = notes[it->second].second;
          // The first vector met sets the note's dimension. One of another length is neither added
          // nor counted, so the mean covers just the vectors that were summed.
          if (acc.sum.size() != n) return;
          for (std::size_t i = 0; i < n; ++i) acc.sum[i] += math::float_at(data, i);
          ++acc.count;
        });
    if (!done) return fail(std::move(done).error());

    CentroidList centroids;
    centroids.reserve(notes.size());
    for (auto& [id, acc] : notes) {
      scale_to_mean_unit(acc);
      centroids.emplace_back(std::move(id), std::move(acc.sum));
    }
    return centroids;
  });
}

Result<SharedCentroids> CentroidCache::get(const db::Pool& pool) {
  auto fingerprint = active_fingerprint(pool);
  if (!fingerprint) return fail(std::move(fingerprint).error());
  {
    std::shared_lock read(mutex_);
    // Hands out shared ownership, so a caller's list stays valid when a later call replaces the
    // entry.
    if (entry_ && entry_->fingerprint == *fingerprint) return entry_->centroids;
  }
  // Built without the lock: readers keep being served the older list meanwhile.
  auto built = note_vectors(pool);
  if (!built) return fail(std::move(built).error());
  auto shared = std::make_shared<const CentroidList>(std::move(*built));
  std::unique_lock write(mutex_);
  // The fingerprint was read before the build. If the embeddings change in between, the entry
  // carries the older mark and the next call builds again. Callers that miss at the same time each
  // build a list, and the last one stored stays.
  entry_ = Entry{*fingerprint, shared};
  return shared;
}

}  // namespace vantorel_core::embed_index
