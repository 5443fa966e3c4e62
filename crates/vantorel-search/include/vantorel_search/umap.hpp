#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "vantorel_storage/expected.hpp"

// Two-dimensional layouts of a set of vectors for the semantic map: the linear
// projection onto the two principal axes, and a UMAP-style layout of the vectors'
// nearest-neighbour graph.
namespace vantorel_search::umap {

struct Point2 {
  float x = 0;
  float y = 0;
  friend bool operator==(const Point2&, const Point2&) = default;
};

// The projection of the vectors onto their first two principal axes (after removing
// the mean), deterministic; meant for three or more vectors. The work dimension is the
// length of the first vector; each vector is read over its common leading components
// with it.
std::vector<Point2> pca_2d(std::span<const std::vector<float>> vectors);

// The leading eigenvector of XᵀX for the rows X (each read over its first
// min(length, dim) components), found by at most 64 power-iteration steps from the
// fixed start 1, 2, …, 7, 1, 2, …; with `orthogonal_to`, the leading one orthogonal to
// that unit vector. Of unit length unless the rows give no direction, in which case
// the (normalised) start vector comes back.
std::vector<double> principal_axis(std::span<const std::vector<double>> rows, std::size_t dim,
                                   std::optional<std::span<const double>> orthogonal_to = std::nullopt);

// Why a graph layout could not be made; the caller falls back to pca_2d.
struct LayoutError {
  std::string message;
};

template <class T>
using LayoutResult = vantorel_storage::Expected<T, LayoutError>;

// Each point's nearest other points, nearest first: row i of `ids` and `distances`
// holds point i's `neighbours` entries.
struct KnnGraph {
  std::size_t neighbours = 0;
  std::vector<std::uint32_t> ids;
  std::vector<float> distances;

  std::size_t size() const { return neighbours == 0 ? 0 : ids.size() / neighbours; }
};

// The k-nearest-neighbour graph under the Euclidean distance (over common leading
// components), read from an HNSW graph of the vectors built with 48 connections per
// node and ef 100 at construction, inserted in parallel. Fails when there are not
// more points than `neighbours`, or when the search finds too few of them.
LayoutResult<KnnGraph> knn_graph(std::span<const std::vector<float>> vectors, std::size_t neighbours = 15);

struct GraphLayoutSettings {
  // Exponent β of the neighbour-graph weight exp(−((d − ρ) / σ)^β).
  double edge_exponent = 1.0;
  // Exponent b of the layout weight 1 / (1 + (r² / s²)^b).
  double b = 1.0;
  // The local distance scale s of the layout weight, in layout units (distances in the
  // neighbour graph are measured in units of each point's σ, so s = 1 matches them).
  double scale = 1.0;
  // Learning rate of the first gradient pass, falling linearly towards 0.
  double gradient_step = 2.0;
  // Each gradient batch samples every edge this many times (in proportion to weight).
  std::size_t samples_per_edge = 10;
  std::size_t gradient_batches = 20;
  // Random points pushed away from a point each time one of its edges is sampled.
  std::size_t negative_samples = 5;
  std::uint64_t seed = 0x5eed'1a70'0000'0001;
};

// Lays the graph out in the plane: fuzzy neighbour weights, a diffusion-map start and
// stochastic gradient passes with negative sampling on the data-parallel pool. Row i
// is point i. The result may differ from run to run (the passes update shared
// coordinates from several threads without ordering).
LayoutResult<std::vector<std::array<double, 2>>> layout_graph(const KnnGraph& graph,
                                                              const GraphLayoutSettings& settings = {});

}  // namespace vantorel_search::umap
