// Semantic search over stored chunk vectors within a scope, and the related notes of a note
#include <algorithm>
#include <unordered_map>

#include <sqlite3.h>

#include "embed_index_math.hpp"
#include "query_support.hpp"
#include "vantorel_core/embed_index.hpp"
#include "vantorel_core/lock.hpp"

namespace vantorel_core::embed_index {

namespace qs = query_support;

namespace {

// Dot product of a stored BLOB with the query. Eight running sums in a fixed order:
// the result is the same on every run, and the loop is not held up by the latency of
// one long chain of additions (this runs for every chunk of the scope).
float blob_dot(const unsigned char* data, std::span<const float> query, std::vector<float>& buffer) {
  const std::size_t n = query.size();
  buffer.resize(n);
  for (std::size_t i = 0; i < n; ++i) buffer[i] = math::float_at(data, i);
  float lanes[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    for (std::size_t k = 0; k < 8; ++k) lanes[k] += buffer[i + k] * query[i + k];
  }
  for (; i < n; ++i) lanes[i % 8] += buffer[i] * query[i];
  return ((lanes[0] + lanes[1]) + (lanes[2] + lanes[3])) + ((lanes[4] + lanes[5]) + (lanes[6] + lanes[7]));
}

}  // namespace

Result<std::vector<ScopedSemanticHit>> scoped_semantic_search(const db::Pool& pool, std::span<const float> query,
                                                              std::span<const std::string> note_ids, float threshold,
                                                              std::size_t limit) {
  if (note_ids.empty()) return std::vector<ScopedSemanticHit>{};
  return db::with_connection(pool, [&](db::Connection& conn) {
    return scoped_semantic_search(conn, query, note_ids, threshold, limit);
  });
}

Result<std::vector<ScopedSemanticHit>> scoped_semantic_search(db::Connection& conn, std::span<const float> query,
                                                              std::span<const std::string> note_ids, float threshold,
                                                              std::size_t limit) {
  std::vector<ScopedSemanticHit> hits;
  if (note_ids.empty()) return hits;
  const auto ids = qs::unique_in_order(note_ids);
  std::unordered_map<std::string, std::size_t> hit_of;
  std::vector<float> buffer;
  auto done = [&] {
    return qs::for_each_id_batch(ids, [&](std::span<const std::string> batch) {
      const std::string sql =
          "SELECT c.note_id, c.heading_path, c.content_preview, e.vec FROM chunks c JOIN chunk_embeddings e ON "
          "e.content_hash = c.content_hash WHERE e.status = 'active' AND e.vec IS NOT NULL AND c.deleted_at IS NULL "
          "AND c.note_id IN (" +
          qs::placeholders(batch.size()) + ")";
      return qs::query_rows(
          conn, sql, [&](db::Statement& stmt) { qs::bind_ids(stmt, batch); },
          [&](const db::Statement& stmt) {
            const std::size_t n =
                math::float_count(static_cast<std::size_t>(sqlite3_column_bytes(stmt.raw(), 3)));
            // A vector of another model or a damaged row: scoring it over the shorter
            // length would rank it with a meaningless number.
            if (n != query.size()) return;
            const auto* data = static_cast<const unsigned char*>(sqlite3_column_blob(stmt.raw(), 3));
            const float score = blob_dot(data, query, buffer);
            if (!(score >= threshold)) return;  // NaN never reaches the threshold
            std::string note_id = stmt.text(0);
            auto [it, inserted] = hit_of.try_emplace(note_id, hits.size());
            if (!inserted && !(score > hits[it->second].score)) return;
            ScopedSemanticHit hit{std::move(note_id), stmt.text(1), stmt.text(2), score};
            if (inserted) {
              hits.push_back(std::move(hit));
            } else {
              hits[it->second] = std::move(hit);
            }
          });
    });
  }();
  if (!done) return fail(std::move(done).error());
  std::stable_sort(hits.begin(), hits.end(),
                   [](const ScopedSemanticHit& a, const ScopedSemanticHit& b) { return a.score > b.score; });
  if (hits.size() > limit) hits.resize(limit);
  return hits;
}

Result<std::vector<std::pair<std::string, float>>> related_notes(const db::Pool& pool, CentroidCache& cache,
                                                                 std::string_view note_id, std::size_t limit) {
  using Related = std::vector<std::pair<std::string, float>>;
  auto centroids = cache.get(pool);
  if (!centroids) return fail(std::move(centroids).error());
  const CentroidList& list = **centroids;
  const auto target = std::find_if(list.begin(), list.end(), [&](const KeyedVector& e) { return e.first == note_id; });
  if (target == list.end()) return Related{};
  const std::span<const float> query = target->second;

  const float threshold = semantic_threshold(pool);
  auto locked = lock::locked_note_ids(pool);
  if (!locked) return fail(std::move(locked).error());

  Related kept;
  for (const auto& [id, centroid] : list) {
    if (id == note_id || locked->contains(id)) continue;
    if (centroid.size() != query.size()) continue;  // not comparable with the note's centroid
    const float similarity = math::dot(centroid, query);
    if (similarity >= threshold) kept.emplace_back(id, similarity);
  }
  std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  if (kept.size() > limit) kept.resize(limit);
  return kept;
}

}  // namespace vantorel_core::embed_index
