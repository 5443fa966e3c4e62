// Semantic map layout: the neighbour graph turned into fuzzy membership weights
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

#include "umap/weighted_graph.hpp"

namespace vantorel_search::umap::detail {
namespace {

// Turns a table of k nearest neighbours per point into a symmetric weighted graph in compressed
// rows. The table is checked in full first; then each row finds its own offset and scale, in
// parallel, and records every edge under both of its endpoints. Sorting brings the records of one
// ordered pair together, so a single sequential pass can merge the two directions and append the
// rows in point order.
constexpr int kSearchSteps = 64;
constexpr double kSumTolerance = 1e-5;
// σ never falls below this share of the row's mean distance (a row of near-duplicates
// would otherwise give weights of 0/0).
constexpr double kMinScaleShare = 1e-3;

// exp(−(excess / σ)^β); β = 1 (the map's setting) skips the costly pow.
double membership(double excess, double sigma, double exponent) {
  const double x = excess / sigma;
  return std::exp(-(exponent == 1.0 ? x : std::pow(x, exponent)));
}

double row_weight_sum(const float* distances, std::size_t k, double rho, double sigma, double exponent) {
  double sum = 0;
  for (std::size_t j = 0; j < k; ++j) sum += membership(std::max(0.0, distances[j] - rho), sigma, exponent);
  return sum;
}

// Bisection for the σ at which the row's weights add up to `target`; the sum grows
// with σ.
double find_sigma(const float* distances, std::size_t k, double rho, double exponent, double target) {
  double low = 0;
  // Infinity means no upper bound is known yet: sigma doubles (1, 2, 4, …) until the sum passes
  // the target, and only then does halving begin.
  double high = std::numeric_limits<double>::infinity();
  double sigma = 1;
  for (int step = 0; step < kSearchSteps; ++step) {
    const double sum = row_weight_sum(distances, k, rho, sigma, exponent);
    if (std::abs(sum - target) < kSumTolerance) break;
    if (sum > target) {
      high = sigma;
      sigma = (low + high) / 2;
    } else {
      low = sigma;
      sigma = std::isinf(high) ? sigma * 2 : (low + high) / 2;
    }
  }
  // The target can be out of reach: for distances 1, 1, 1, 3 the sum never drops below 3 while
  // log₂ 4 is 2, so sigma keeps shrinking and the caller must apply a lower limit.
  return sigma;
}

struct DirectedWeight {
  std::uint32_t from;
  std::uint32_t to;
  double forward;   // weight of from → to
  double backward;  // weight of to → from
};

}  // namespace

LayoutResult<WeightedGraph> fuzzy_graph(const KnnGraph& knn, double edge_exponent) {
  const std::size_t k = knn.neighbours;
  const std::size_t n = knn.size();
  if (k == 0 || n == 0 || knn.ids.size() != n * k || knn.distances.size() != n * k) {
    return layout_error("graph layout: the neighbour graph is empty or malformed");
  }
  // The negated comparison also turns away NaN.
  if (!(edge_exponent > 0)) return layout_error("graph layout: the edge exponent must be positive");

  double total = 0;
  for (std::size_t e = 0; e < n * k; ++e) {
    // Slot e belongs to point e / k: with k = 3, slot 7 is point 2's second neighbour.
    if (knn.ids[e] >= n || knn.ids[e] == e / k) {
      return layout_error("graph layout: the neighbour graph names a point out of range or itself");
    }
    if (!std::isfinite(knn.distances[e]) || knn.distances[e] < 0) {
      return layout_error("graph layout: a neighbour distance is negative or not finite");
    }
    total += knn.distances[e];
  }
  const double global_mean = total / static_cast<double>(n * k);
  const double target = std::log2(static_cast<double>(k));

  // Rows are independent: each fills its own slots (2k per point).
  std::vector<DirectedWeight> weights(2 * n * k);
  tbb::parallel_for(std::size_t{0}, n, [&](std::size_t i) {
    const float* row = &knn.distances[i * k];
    double rho = 0;
    double row_sum = 0;
    bool have_rho = false;
    for (std::size_t j = 0; j < k; ++j) {
      row_sum += row[j];
      // Zero distances do not set rho: for 0, 0.2, 0.5 it is 0.2, and the first two neighbours
      // both get weight 1.
      if (row[j] > 0 && (!have_rho || row[j] < rho)) {
        rho = row[j];
        have_rho = true;
      }
    }
    const double mean = row_sum / static_cast<double>(k);
    double sigma = find_sigma(row, k, rho, edge_exponent, target);
    sigma = std::max(sigma, kMinScaleShare * (mean > 0 ? mean : global_mean));
    if (!(sigma > 0)) sigma = 1;  // every distance is 0: all weights 1

    for (std::size_t j = 0; j < k; ++j) {
      const double w = membership(std::max(0.0, row[j] - rho), sigma, edge_exponent);
      const auto from = static_cast<std::uint32_t>(i);
      const std::uint32_t to = knn.ids[i * k + j];
      // Both orientations are stored, so each endpoint's row gets the edge even if only one of
      // them listed the other.
      weights[2 * (i * k + j)] = {from, to, w, 0};
      weights[2 * (i * k + j) + 1] = {to, from, 0, w};
    }
  });

  std::sort(weights.begin(), weights.end(), [](const DirectedWeight& a, const DirectedWeight& b) {
    return std::tie(a.from, a.to) < std::tie(b.from, b.to);
  });

  WeightedGraph graph;
  graph.offsets.assign(n + 1, 0);
  for (std::size_t start = 0; start < weights.size();) {
    std::size_t end = start;
    double forward = 0, backward = 0;
    while (end < weights.size() && weights[end].from == weights[start].from && weights[end].to == weights[start].to) {
      // A direction that was not listed stays 0, and the maximum keeps a neighbour listed twice
      // from counting twice.
      forward = std::max(forward, weights[end].forward);
      backward = std::max(backward, weights[end].backward);
      ++end;
    }
    // Weights 0.5 and 0.4 give 0.7; a one-sided 0.5 stays 0.5. Swapping the directions gives the
    // same value, which keeps the graph symmetric.
    const double w = forward + backward - forward * backward;
    if (w > 0) {
      graph.targets.push_back(weights[start].to);
      graph.weights.push_back(w);
      ++graph.offsets[weights[start].from + 1];
    }
    start = end;
  }
  for (std::size_t i = 0; i < n; ++i) {
    // At this point the entry is still the row's own count; the addition below makes it a running
    // end, so counts 2, 3, 1 become offsets 0, 2, 5, 6.
    if (graph.offsets[i + 1] == 0) {
      return layout_error("graph layout: point " + std::to_string(i) + " has no weighted neighbour");
    }
    graph.offsets[i + 1] += graph.offsets[i];
  }
  return graph;
}

}  // namespace vantorel_search::umap::detail
