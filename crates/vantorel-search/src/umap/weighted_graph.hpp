#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "vantorel_search/umap.hpp"

namespace vantorel_search::umap::detail {

// A symmetric weighted graph in compressed rows: the neighbours of point i are
// targets[offsets[i] .. offsets[i + 1]), each with its weight in (0, 1].
struct WeightedGraph {
  std::vector<std::size_t> offsets;
  std::vector<std::uint32_t> targets;
  std::vector<double> weights;

  std::size_t size() const { return offsets.empty() ? 0 : offsets.size() - 1; }
};

// Fuzzy membership weights of the k-nearest-neighbour graph: from point i, the weight
// of an edge of length d is exp(−((d − ρᵢ) / σᵢ)^β), ρᵢ being the distance to the
// nearest point at a positive distance and σᵢ chosen so that the weights of the row add
// up to log₂ k; the two directions of an edge combine as a + b − a·b.
LayoutResult<WeightedGraph> fuzzy_graph(const KnnGraph& knn, double edge_exponent);

// The starting layout: the two leading non-trivial coordinates of the graph's
// diffusion map (eigenvectors of the lazy random walk, scaled by their eigenvalues),
// each axis stretched to [0, 10], with a tiny jitter to separate coinciding points.
LayoutResult<std::vector<std::array<double, 2>>> diffusion_map_start(const WeightedGraph& graph,
                                                                     std::uint64_t seed);

// Small, fast random numbers for sampling (SplitMix64); each parallel chunk owns one.
class SplitMix {
 public:
  explicit SplitMix(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  // Uniform in [0, 1).
  double uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
  // Uniform in [0, n), by multiply-and-shift rather than a division.
  std::size_t below(std::size_t n) {
    return static_cast<std::size_t>((static_cast<unsigned __int128>(next()) * n) >> 64);
  }

 private:
  std::uint64_t state_;
};

inline vantorel_storage::Unexpected<LayoutError> layout_error(std::string message) {
  return vantorel_storage::Unexpected<LayoutError>(LayoutError{std::move(message)});
}

}  // namespace vantorel_search::umap::detail
