// Semantic map, linking step: each point's strongest similarity edges, computed in tiles
#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <array>

#include "cluster/cluster_internal.hpp"
#include "kernels.hpp"

namespace vantorel_search::cluster {
namespace detail {
namespace {

constexpr std::size_t kEdgesPerPoint = 4;
// The all-pairs products are computed in square tiles of this many points a side:
// both blocks of rows stay in the core's cache while the tile is filled. Each pair of
// points is computed once and offered to both ends.
constexpr std::size_t kBlock = 64;

struct Candidate {
  std::uint32_t index = 0;
  float dot = 0;
};

// The higher product first; on equal products the lower index, as a stable sort of
// the products in index order would leave them.
bool better(const Candidate& a, const Candidate& b) {
  return a.dot > b.dot || (a.dot == b.dot && a.index < b.index);
}

// The best four candidates offered so far, best first. Since `better` is a strict
// total order (for finite products), the result does not depend on the order of the
// offers, so tiles may be computed on any thread in any order.
struct TopFour {
  std::array<Candidate, kEdgesPerPoint> best;
  std::size_t count = 0;

  void offer(const Candidate& candidate) {
    std::size_t pos;
    if (count < kEdgesPerPoint) {
      pos = count++;
    } else if (better(candidate, best[kEdgesPerPoint - 1])) {
      pos = kEdgesPerPoint - 1;
    } else {
      return;
    }
    while (pos > 0 && better(candidate, best[pos - 1])) {
      best[pos] = best[pos - 1];
      --pos;
    }
    best[pos] = candidate;
  }
};

}  // namespace

std::vector<Edge> similarity_edges(const PackedRows& rows) {
  const std::size_t n = rows.size();
  const std::size_t width = rows.width();
  const std::size_t blocks = (n + kBlock - 1) / kBlock;
  // Padding zeros add nothing to a product, so whole rows give the products over the
  // common leading components.
  tbb::enumerable_thread_specific<std::vector<TopFour>> local_tops([n] { return std::vector<TopFour>(n); });

  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, blocks, 1), [&](const tbb::blocked_range<std::size_t>& range) {
    std::vector<TopFour>& top = local_tops.local();
    std::array<float, kBlock> dots;
    for (std::size_t bi = range.begin(); bi != range.end(); ++bi) {
      const std::size_t i0 = bi * kBlock, i1 = std::min(n, i0 + kBlock);
      for (std::size_t bj = bi; bj < blocks; ++bj) {
        const std::size_t j0 = bj * kBlock, j1 = std::min(n, j0 + kBlock);
        for (std::size_t i = i0; i < i1; ++i) {
          // Within the diagonal tile only the pairs i < j; each is offered both ways.
          const std::size_t first = bi == bj ? i + 1 : j0;
          if (first >= j1) continue;
          kernels::dot_f32_many(rows.row(i), rows.row(first), width, j1 - first, width, dots.data());
          for (std::size_t j = first; j < j1; ++j) {
            const float dot = dots[j - first];
            top[i].offer({static_cast<std::uint32_t>(j), dot});
            top[j].offer({static_cast<std::uint32_t>(i), dot});
          }
        }
      }
    }
  });

  std::vector<TopFour> top(n);
  for (const std::vector<TopFour>& local : local_tops) {
    for (std::size_t k = 0; k < n; ++k) {
      for (std::size_t e = 0; e < local[k].count; ++e) top[k].offer(local[k].best[e]);
    }
  }

  std::vector<Edge> edges;
  edges.reserve(n * kEdgesPerPoint);
  for (std::size_t k = 0; k < n; ++k) {
    const auto self = static_cast<std::uint32_t>(k);
    for (std::size_t e = 0; e < top[k].count; ++e) {
      const std::uint32_t other = top[k].best[e].index;
      edges.push_back({std::min(self, other), std::max(self, other)});
    }
  }
  std::sort(edges.begin(), edges.end());
  edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
  return edges;
}

}  // namespace detail

std::vector<Edge> similarity_edges(std::span<const std::vector<float>> vectors) {
  return detail::similarity_edges(vantorel_search::detail::PackedRows(vectors));
}

}  // namespace vantorel_search::cluster
