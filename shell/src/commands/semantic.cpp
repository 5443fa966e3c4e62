// Related notes and the semantic map, both built on the open vault's note centroids.
#include <exception>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "vantorel_core/embed_index.hpp"
#include "vantorel_lib/commands.hpp"
#include "vantorel_lib/note_rows.hpp"
#include "vantorel_lib/vault_session.hpp"
#include "vantorel_search/vector_map.hpp"

namespace vantorel_lib::commands {

namespace {

namespace embed_index = vantorel_core::embed_index;
namespace notes = vantorel_core::notes;

// Answers two requests from the note centroids: the notes closest to a given one, and a
// two-dimensional layout of chosen notes. Both first copy the pool and the shared centroid cache
// out of the session, so the state lock is free again before any query or projection runs, and the
// cache stays alive through the shared pointer even if the session goes away. Both then read the
// note rows by id to turn bare ids into something to show.
struct SemanticHandles {
  vantorel_core::db::Pool pool;
  std::shared_ptr<embed_index::CentroidCache> centroids;
};

// The open vault's pool and centroid cache, copied under the read lock.
IpcResult<SemanticHandles> session_semantic(const AppState& state) {
  std::shared_lock lock(state.lock);
  if (!state.session) return ipc_fail(ipc_error::make_error("NoVault", "no vault is currently open", false));
  return SemanticHandles{state.session->pool, state.session->centroids};
}

}  // namespace

IpcResult<std::vector<NoteSummary>> note_related(AppState& state, std::string id, std::uint32_t limit) {
  // Out-of-range limits are pulled in rather than refused: 0 becomes 1 and 80 becomes 50.
  const std::size_t wanted = std::clamp<std::uint32_t>(limit, 1, 50);
  auto handles = session_semantic(state);
  if (!handles) return ipc_fail(std::move(handles).error());
  auto related = embed_index::related_notes(handles->pool, *handles->centroids, id, wanted);
  if (!related) return ipc_fail(IpcError::from(related.error()));
  if (related->empty()) return std::vector<NoteSummary>{};

  std::vector<std::string> ids;
  ids.reserve(related->size());
  for (const auto& [note_id, similarity] : *related) ids.push_back(note_id);
  auto rows = notes::rows_by_ids(handles->pool, ids);
  if (!rows) return ipc_fail(IpcError::from(rows.error()));
  std::unordered_map<std::string, const notes::NoteRow*> row_of;
  for (const auto& row : *rows) row_of.emplace(row.id, &row);
  std::vector<NoteSummary> summaries;
  // Follows the ids and not the rows, so the order of relatedness holds whatever order the rows
  // were read in. An id without a row is dropped, which can leave fewer summaries than asked for.
  for (const auto& note_id : ids) {
    if (const auto row = row_of.find(note_id); row != row_of.end()) summaries.push_back(note_summary_of(*row->second));
  }
  return summaries;
}

IpcResult<VectorMap> vector_map(AppState& state, std::vector<std::string> note_ids) {
  auto handles = session_semantic(state);
  if (!handles) return ipc_fail(std::move(handles).error());
  // As a set, repeated ids in the request give one point each.
  const std::unordered_set<std::string> wanted(note_ids.begin(), note_ids.end());
  auto centroids = handles->centroids->get(handles->pool);
  if (!centroids) return ipc_fail(IpcError::from(centroids.error()));

  std::vector<std::string> ids;
  std::vector<std::vector<float>> vectors;
  // The ids and vectors grow in step, so position i means the same note in both and in the layout
  // computed from them. The order is the cache's, not the request's, and requested notes without a
  // centroid are left out.
  for (const auto& [note_id, centroid] : **centroids) {
    if (!wanted.contains(note_id)) continue;
    ids.push_back(note_id);
    vectors.push_back(centroid);
  }
  if (ids.empty()) return VectorMap{};

  auto rows = notes::rows_by_ids(handles->pool, ids);
  if (!rows) return ipc_fail(IpcError::from(rows.error()));
  std::unordered_map<std::string, std::pair<std::string, std::string>> shown;
  for (auto& row : *rows) shown.insert_or_assign(row.id, std::pair{std::move(row.title), std::move(row.path)});

  vantorel_search::VectorMapLayout layout;
  try {
    layout = vantorel_search::layout_vector_map(vectors);
  } catch (const std::exception& error) {
    return ipc_fail(ipc_error::make_error("Internal", std::string("umap projection: ") + error.what(), false));
  }

  VectorMap map;
  const std::size_t count = std::min(layout.coordinates.size(), ids.size());
  map.points.reserve(count);
  // Points are joined to notes by position. A note whose row was not found still gets its point,
  // titled with its id and with an empty path, since skipping it would shift the positions of
  // those after it.
  for (std::size_t i = 0; i < count; ++i) {
    const auto found = shown.find(ids[i]);
    VectorMapPoint point;
    point.note_id = ids[i];
    point.title = found == shown.end() ? ids[i] : found->second.first;
    point.path = found == shown.end() ? std::string() : found->second.second;
    point.x = layout.coordinates[i].x;
    point.y = layout.coordinates[i].y;
    // A point beyond the end of the labels falls into cluster 0.
    point.cluster = i < layout.labels.size() ? static_cast<std::uint32_t>(layout.labels[i]) : 0;
    map.points.push_back(std::move(point));
  }
  map.edges.reserve(layout.edges.size());
  for (const auto& edge : layout.edges) {
    map.edges.push_back(VectorMapEdge{static_cast<std::uint32_t>(edge.a), static_cast<std::uint32_t>(edge.b)});
  }
  return map;
}

}  // namespace vantorel_lib::commands
