// Semantic map, clustering step: k-means with farthest-first seeds over the packed vectors
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

#include "cluster/cluster_internal.hpp"
#include "kernels.hpp"

namespace vantorel_search::cluster {
namespace detail {
namespace {

// Groups packed vectors by k-means. farthest_first_seeds picks the starting points, kmeans_labels
// copies them into centres, and then assign and recompute alternate until no label changes or the
// rounds run out. Only assign runs in parallel; the sums are added serially in index order, so
// thread scheduling does not alter the labels. The public overloads pack their vectors and forward
// to the versions in detail, which callers with packed rows can use directly.
constexpr std::size_t kMaxRounds = 30;
// Ranges of this size or smaller are not split further, so up to 256 points are handled as one
// piece.
constexpr std::size_t kPointsPerTask = 256;

// A centre keeps the width of the rows; `length` is how many leading components it
// really has (a copy of a shorter vector has fewer).
struct Centre {
  std::vector<float> values;
  std::size_t length = 0;
};

float distance(const PackedRows& rows, std::size_t i, const Centre& centre) {
  // Only components that both sides have are compared: a row of length 3 against a centre of
  // length 5 uses the first 3.
  return kernels::squared_distance_f32(rows.row(i), centre.values.data(), std::min(rows.length(i), centre.length));
}

float distance(const PackedRows& rows, std::size_t i, std::size_t j) {
  return kernels::squared_distance_f32(rows.row(i), rows.row(j), rows.common_length(i, j));
}

Centre centre_at(const PackedRows& rows, std::size_t i) {
  // Copies the full packed width, not just the row's own length, because recompute later writes
  // that many values into the centre.
  return {std::vector<float>(rows.row(i), rows.row(i) + rows.width()), rows.length(i)};
}

// Assigns every point to its nearest centre (the lowest-numbered one on a tie);
// reports whether any label changed.
bool assign(const PackedRows& rows, const std::vector<Centre>& centres, std::vector<std::size_t>& labels) {
  // Several tasks may set this flag, hence the atomic. Relaxed order is enough because
  // parallel_for finishes before the flag is read, and each label is written only by the task that
  // owns its index.
  std::atomic<bool> changed{false};
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, rows.size(), kPointsPerTask),
                    [&](const tbb::blocked_range<std::size_t>& range) {
                      for (std::size_t i = range.begin(); i != range.end(); ++i) {
                        float best = std::numeric_limits<float>::max();
                        std::size_t label = 0;
                        for (std::size_t c = 0; c < centres.size(); ++c) {
                          const float d = distance(rows, i, centres[c]);
                          // The strict comparison is what gives a tie to the lower-numbered
                          // centre. If no distance compares below the starting maximum, the label
                          // stays 0.
                          if (d < best) {
                            best = d;
                            label = c;
                          }
                        }
                        if (labels[i] != label) {
                          labels[i] = label;
                          changed.store(true, std::memory_order_relaxed);
                        }
                      }
                    });
  return changed.load();
}

// Moves each centre to the mean of its points (summed in index order, single
// precision, then scaled by 1/count); a centre without points stays where it is.
void recompute(const PackedRows& rows, const std::vector<std::size_t>& labels, std::vector<Centre>& centres) {
  const std::size_t width = rows.width();
  std::vector<std::vector<float>> sums(centres.size(), std::vector<float>(width, 0.0f));
  std::vector<std::size_t> counts(centres.size(), 0);
  std::vector<std::size_t> lengths(centres.size(), 0);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::size_t c = labels[i];
    const float* row = rows.row(i);
    for (std::size_t j = 0; j < width; ++j) sums[c][j] += row[j];
    ++counts[c];
    // The centre becomes as long as its longest member. Shorter members still count fully in the
    // divisor for the components they lack.
    lengths[c] = std::max(lengths[c], rows.length(i));
  }
  for (std::size_t c = 0; c < centres.size(); ++c) {
    // Skipping an empty cluster also avoids dividing by zero.
    if (counts[c] == 0) continue;
    const float reciprocal = 1.0f / static_cast<float>(counts[c]);
    for (std::size_t j = 0; j < width; ++j) centres[c].values[j] = sums[c][j] * reciprocal;
    centres[c].length = lengths[c];
  }
}

}  // namespace

std::vector<std::size_t> farthest_first_seeds(const PackedRows& rows, std::size_t k) {
  const std::size_t n = rows.size();
  if (n == 0 || k == 0) return {};
  std::vector<std::size_t> seeds{0};
  // Holds each point's squared distance to its closest seed so far, so a new seed costs one pass.
  // For one-component points 0, 1, 5, 4 and k = 3 it starts as 0, 1, 25, 16 and index 2 is chosen;
  // it then becomes 0, 1, 0, 1, and the tie goes to index 1, giving seeds 0, 2, 1.
  std::vector<float> nearest(n);
  for (std::size_t i = 0; i < n; ++i) nearest[i] = distance(rows, i, 0);

  while (seeds.size() < k) {
    float farthest = -1;
    std::size_t at = 0;
    for (std::size_t i = 0; i < n; ++i) {
      if (nearest[i] > farthest) {
        farthest = nearest[i];
        at = i;
      }
    }
    if (farthest <= 0) break;  // every point sits on a seed
    seeds.push_back(at);
    for (std::size_t i = 0; i < n; ++i) nearest[i] = std::min(nearest[i], distance(rows, i, at));
  }
  return seeds;
}

std::vector<std::size_t> kmeans_labels(const PackedRows& rows, std::size_t k) {
  std::vector<std::size_t> labels(rows.size(), 0);
  if (rows.size() == 0 || k <= 1) return labels;

  std::vector<Centre> centres;
  // Duplicate points can yield fewer than k seeds, so the number of centres, not k, bounds the
  // labels.
  for (const std::size_t seed : farthest_first_seeds(rows, k)) centres.push_back(centre_at(rows, seed));

  for (std::size_t round = 0; round < kMaxRounds; ++round) {
    // Assignment must come first, since the initial zeros say nothing about the seeds. The labels
    // returned are those of the last assignment; centres moved after it are discarded.
    const bool changed = assign(rows, centres, labels);
    recompute(rows, labels, centres);
    if (!changed) break;
  }
  return labels;
}

}  // namespace detail

std::size_t cluster_count(std::size_t n) {
  constexpr std::size_t kMinClusters = 3;
  constexpr std::size_t kMaxClusters = 8;
  // Below 6 points the clamp could ask for more clusters than there are points: 2 points give 2,
  // not 3.
  if (n < 6) return std::min<std::size_t>(n, kMinClusters);
  const auto root = static_cast<std::size_t>(std::lround(std::sqrt(static_cast<float>(n))));
  // For example, 6 points round to 2 and are raised to 3, 30 points give 5, and 100 points give
  // 10, cut to 8.
  return std::clamp(root, kMinClusters, kMaxClusters);
}

std::vector<std::size_t> farthest_first_seeds(std::span<const std::vector<float>> vectors, std::size_t k) {
  return detail::farthest_first_seeds(vantorel_search::detail::PackedRows(vectors), k);
}

std::vector<std::size_t> kmeans_labels(std::span<const std::vector<float>> vectors, std::size_t k) {
  return detail::kmeans_labels(vantorel_search::detail::PackedRows(vectors), k);
}

}  // namespace vantorel_search::cluster
