#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

// The one doorway to hnswlib: its header defines non-inline functions, so only
// hnsw_graph.cpp may include it. Both the vector index (cosine) and the map's
// neighbour graph (Euclidean) go through this class.
namespace vantorel_search::detail {

enum class Distance {
  // 1 − a·b / sqrt(|a|²|b|²), products in single and sums in double precision,
  // clamped below at 0; a vector whose squared length is below kZeroSquaredLength
  // counts as having no direction and lies at distance 1 from everything.
  Cosine,
  // sqrt(Σ (a − b)²) over the common leading components of the two vectors.
  Euclidean,
};

inline constexpr double kZeroSquaredLength = 1e-12;

struct Neighbour {
  std::uint32_t id = 0;
  float distance = 0;
};

struct GraphSettings {
  std::size_t connections = 16;      // M
  std::size_t ef_construction = 200;
  std::size_t capacity = 1;
  std::uint64_t seed = 100;          // the layer draw's generator
};

class HnswGraph {
 public:
  HnswGraph(Distance distance, std::size_t dim, const GraphSettings& settings);
  ~HnswGraph();
  HnswGraph(const HnswGraph&) = delete;
  HnswGraph& operator=(const HnswGraph&) = delete;

  std::size_t dim() const { return dim_; }

  // Adds a vector under `id`. Several inserts may run at once; none may overlap a
  // search. Components past dim() are ignored; a shorter vector keeps its length.
  void insert(std::span<const float> vector, std::uint32_t id);

  // The (at most) k nearest stored vectors, nearest first, searching the bottom layer
  // with `ef` candidates. Reads the graph only and keeps its state on the caller's
  // stack, so any number of searches may run at once.
  std::vector<Neighbour> search(std::span<const float> query, std::size_t k, std::size_t ef) const;

 private:
  struct Impl;
  std::size_t dim_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vantorel_search::detail
