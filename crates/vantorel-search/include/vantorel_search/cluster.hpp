#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// Similarity edges and k-means clusters of the semantic map, computed on the input
// vectors themselves (not on the 2-D layout). The work dimension is the length of the
// first vector; two vectors are compared over their common leading components.
namespace vantorel_search::cluster {

// An undirected edge between two points, a < b.
struct Edge {
  std::uint32_t a = 0;
  std::uint32_t b = 0;
  friend bool operator==(const Edge&, const Edge&) = default;
  friend auto operator<=>(const Edge&, const Edge&) = default;
};

// Each point's four most similar other points (single-precision dot product; on equal
// products the lower index first), recorded once per pair. Sorted by (a, b).
std::vector<Edge> similarity_edges(std::span<const std::vector<float>> vectors);

// The number of clusters K for n points: min(n, 3) below 6 points, otherwise √n
// rounded and kept within 3 … 8.
std::size_t cluster_count(std::size_t n);

// Farthest-first seeding: point 0, then repeatedly the point farthest (squared
// Euclidean, single precision) from its nearest chosen seed, the lowest index on a
// tie, until k seeds exist or every point coincides with a seed. Returns the chosen
// point indices in order.
std::vector<std::size_t> farthest_first_seeds(std::span<const std::vector<float>> vectors, std::size_t k);

// Cluster labels: k-means with `k` clusters (cluster_count(n) for the map), seeded
// farthest first, at most 30 Lloyd rounds; a label is its centre's position in seeding
// order. Every label is 0 when k ≤ 1.
std::vector<std::size_t> kmeans_labels(std::span<const std::vector<float>> vectors, std::size_t k);

}  // namespace vantorel_search::cluster
