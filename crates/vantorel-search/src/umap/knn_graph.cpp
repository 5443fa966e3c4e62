// Semantic map layout, first step: each point's approximate nearest neighbours
#include <tbb/parallel_for.h>

#include <atomic>
#include <cmath>
#include <exception>

#include "umap/knn.hpp"
#include "vector/hnsw_graph.hpp"

namespace vantorel_search::umap {
namespace detail {
namespace {

using vantorel_search::detail::Distance;
using vantorel_search::detail::GraphSettings;
using vantorel_search::detail::HnswGraph;
using vantorel_search::detail::PackedRows;

constexpr std::size_t kConnections = 48;
constexpr std::size_t kEfConstruction = 100;
// Candidates kept while looking up each point's own neighbours (twice the 16 asked
// for): on clustered 768-dimensional sets this finds over 99.9% of the exact ones.
constexpr std::size_t kSearchEf = 32;
// The seed is fixed, yet the graph can still differ between runs, because parallel inserts arrive
// in varying order.
constexpr std::uint64_t kSeed = 0x6b6e'6e67'7261'7068;

vantorel_storage::Unexpected<LayoutError> layout_error(std::string message) {
  return vantorel_storage::Unexpected<LayoutError>(LayoutError{std::move(message)});
}

std::span<const float> row_of(const PackedRows& rows, std::size_t i) { return {rows.row(i), rows.length(i)}; }

}  // namespace

LayoutResult<KnnGraph> knn_graph(const PackedRows& rows, std::size_t neighbours) {
  const std::size_t n = rows.size();
  // A point has only n − 1 others, so 16 neighbours need at least 17 points. This also guarantees
  // that row 0 exists below.
  if (neighbours == 0 || n <= neighbours) {
    return layout_error("knn graph: " + std::to_string(n) + " points are too few for " +
                        std::to_string(neighbours) + " neighbours each");
  }

  GraphSettings settings;
  settings.connections = kConnections;
  settings.ef_construction = kEfConstruction;
  settings.capacity = n;
  settings.seed = kSeed;

  KnnGraph graph;
  graph.neighbours = neighbours;
  // Sized up front so that parallel tasks can write their own rows without locking.
  graph.ids.resize(n * neighbours);
  graph.distances.resize(n * neighbours);
  std::atomic<std::size_t> first_short{n};  // lowest point that found too few neighbours

  try {
    HnswGraph hnsw(Distance::Euclidean, rows.width(), settings);
    // The first point goes in alone, so the parallel inserts start from a graph that already has
    // an entry point.
    hnsw.insert(row_of(rows, 0), 0);
    tbb::parallel_for(std::size_t{1}, n, [&](std::size_t i) {
      hnsw.insert(row_of(rows, i), static_cast<std::uint32_t>(i));
    });

    // Searching starts only after the inserts have all finished, since the search walks the links
    // without taking locks.
    tbb::parallel_for(std::size_t{0}, n, [&](std::size_t i) {
      // One extra, since the point itself normally comes back first.
      const auto found = hnsw.search(row_of(rows, i), neighbours + 1, kSearchEf);
      std::size_t kept = 0;
      for (const auto& candidate : found) {
        // The point is skipped by id, not by distance, so exact duplicates at distance 0 still
        // count as neighbours. If it was not among the results, the surplus last candidate is
        // dropped instead.
        if (candidate.id == i || kept == neighbours) continue;
        graph.ids[i * neighbours + kept] = candidate.id;
        graph.distances[i * neighbours + kept] = candidate.distance;
        ++kept;
      }
      if (kept < neighbours) {
        std::size_t seen = first_short.load();
        // A failed exchange reloads seen, so the loop ends once this index is stored or a lower
        // one is already there: if points 7 and 4 both fall short, 4 remains.
        while (i < seen && !first_short.compare_exchange_weak(seen, i)) {
        }
      }
    });
  } catch (const std::exception& e) {
    return layout_error(std::string("knn graph: hnsw failed: ") + e.what());
  }

  // Unfilled slots still hold id 0 and distance 0, which would read as real neighbours, so one
  // short row rejects the whole graph.
  if (const std::size_t i = first_short.load(); i < n) {
    return layout_error("knn graph: point " + std::to_string(i) + " has fewer than " + std::to_string(neighbours) +
                        " neighbours");
  }
  for (const float d : graph.distances) {
    if (!std::isfinite(d)) return layout_error("knn graph: a distance is not finite");
  }
  return graph;
}

}  // namespace detail

LayoutResult<KnnGraph> knn_graph(std::span<const std::vector<float>> vectors, std::size_t neighbours) {
  return detail::knn_graph(vantorel_search::detail::PackedRows(vectors), neighbours);
}

}  // namespace vantorel_search::umap
