#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "vantorel_search/cluster.hpp"
#include "vantorel_search/umap.hpp"

namespace vantorel_search {

// The semantic map of n vectors (one per note, in point order).
struct VectorMapLayout {
  std::vector<umap::Point2> coordinates;  // one per point
  std::vector<cluster::Edge> edges;       // pairs of point indices, a < b
  std::vector<std::size_t> labels;        // one cluster number per point
};

// Lays out, links and clusters the vectors. Small sets (up to 49 points) and sets
// without spread are projected with pca_2d; larger ones get the UMAP-style layout of
// their 15-nearest-neighbour graph, falling back to pca_2d when that layout fails.
// Never fails; vectors of differing lengths are compared over their common leading
// components. Runs on the calling thread and the data-parallel pool.
VectorMapLayout layout_vector_map(std::span<const std::vector<float>> vectors);

}  // namespace vantorel_search
