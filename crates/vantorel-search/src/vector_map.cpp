// The semantic map's entry: chooses projection or graph layout, then links and clusters
#include "vantorel_search/vector_map.hpp"

#include <cmath>
#include <numbers>

#include "cluster/cluster_internal.hpp"
#include "packed_rows.hpp"
#include "umap/knn.hpp"

namespace vantorel_search {
namespace {

constexpr std::size_t kGraphLayoutFrom = 50;
constexpr double kMinSpread = 1e-5;
constexpr std::size_t kNeighbours = 15;

// Mean squared distance from the mean vector, in double precision.
double spread(const detail::PackedRows& rows) {
  const std::size_t n = rows.size();
  const std::size_t width = rows.width();
  std::vector<double> mean(width, 0.0);
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < rows.length(i); ++j) mean[j] += rows.row(i)[j];
  }
  for (double& m : mean) m /= static_cast<double>(n);
  double total = 0;
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < rows.length(i); ++j) {
      const double d = rows.row(i)[j] - mean[j];
      total += d * d;
    }
  }
  return total / static_cast<double>(n);
}

// Two points sit on the unit circle at angles 0 and π, evaluated in single precision:
// the second point's y is sin(π) of the float π, −8.742278e-08, not 0.
std::vector<umap::Point2> two_points() {
  std::vector<umap::Point2> points;
  for (const float angle : {0.0f, std::numbers::pi_v<float>}) points.push_back({std::cos(angle), std::sin(angle)});
  return points;
}

std::vector<umap::Point2> graph_layout(std::span<const std::vector<float>> vectors, const detail::PackedRows& rows) {
  if (spread(rows) < kMinSpread) return umap::pca_2d(vectors);
  const auto knn = umap::detail::knn_graph(rows, kNeighbours);
  if (!knn) return umap::pca_2d(vectors);
  const auto layout = umap::layout_graph(*knn);
  if (!layout) return umap::pca_2d(vectors);
  std::vector<umap::Point2> points;
  points.reserve(layout->size());
  for (const auto& p : *layout) points.push_back({static_cast<float>(p[0]), static_cast<float>(p[1])});
  return points;
}

}  // namespace

VectorMapLayout layout_vector_map(std::span<const std::vector<float>> vectors) {
  const std::size_t n = vectors.size();
  const detail::PackedRows rows(vectors);
  VectorMapLayout map;
  if (n == 1) {
    map.coordinates = {umap::Point2{0, 0}};
  } else if (n == 2) {
    map.coordinates = two_points();
  } else if (n >= 3 && n < kGraphLayoutFrom) {
    map.coordinates = umap::pca_2d(vectors);
  } else if (n >= kGraphLayoutFrom) {
    map.coordinates = graph_layout(vectors, rows);
  }
  map.edges = cluster::detail::similarity_edges(rows);
  map.labels = cluster::detail::kmeans_labels(rows, cluster::cluster_count(n));
  return map;
}

}  // namespace vantorel_search
