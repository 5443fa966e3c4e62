// Semantic map layout: the parallel gradient passes that place the points in the plane
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>

#include <algorithm>
#include <atomic>
#include <cmath>

#include "umap/weighted_graph.hpp"

namespace vantorel_search::umap {
namespace {

using detail::layout_error;
using detail::SplitMix;
using detail::WeightedGraph;

// Per-component cap of one gradient step, as in UMAP.
constexpr double kClip = 4.0;
// Keeps the repulsion finite for points that (almost) coincide.
constexpr double kRepulsionEpsilon = 1e-3;
constexpr std::size_t kEdgesPerTask = 4096;

double clip(double g) { return std::clamp(g, -kClip, kClip); }

// Coordinates shared by all tasks of a pass. Updates follow the lock-free "Hogwild"
// scheme: tasks read and write points without ordering, and an occasional lost update
// only adds noise to a stochastic method. Relaxed atomics keep that well defined.
class SharedLayout {
 public:
  explicit SharedLayout(std::vector<std::array<double, 2>> start) : coords_(std::move(start)) {}

  std::array<double, 2> load(std::size_t i) {
    return {std::atomic_ref<double>(coords_[i][0]).load(std::memory_order_relaxed),
            std::atomic_ref<double>(coords_[i][1]).load(std::memory_order_relaxed)};
  }
  void store(std::size_t i, const std::array<double, 2>& p) {
    std::atomic_ref<double>(coords_[i][0]).store(p[0], std::memory_order_relaxed);
    std::atomic_ref<double>(coords_[i][1]).store(p[1], std::memory_order_relaxed);
  }
  std::vector<std::array<double, 2>> take() { return std::move(coords_); }

 private:
  std::vector<std::array<double, 2>> coords_;
};

// Layout weight q(r) = 1 / (1 + u^b) with u = r² / s². The steps below are the
// gradients of −log q (attraction along an edge) and −log(1 − q) (repulsion from a
// random point), written as multiples of the difference vector.
struct Kernel {
  double b;
  double inverse_scale_squared;

  // u^b and u^(b−1); b = 1 (the map's setting) skips the costly pow.
  double power(double u) const { return b == 1.0 ? u : std::pow(u, b); }
  double power_less_one(double u) const { return b == 1.0 ? 1.0 : std::pow(u, b - 1); }

  double attraction(double r2) const {
    if (r2 <= 0) return 0;
    const double u = r2 * inverse_scale_squared;
    return -2 * b * power_less_one(u) * inverse_scale_squared / (1 + power(u));
  }
  double repulsion(double r2) const {
    const double u = r2 * inverse_scale_squared;
    return 2 * b * inverse_scale_squared / ((kRepulsionEpsilon + u) * (1 + power(u)));
  }
};

struct Edge {
  std::uint32_t from;
  std::uint32_t to;
  double probability;  // weight / largest weight: the chance of a sample per pass
};

void sample_edge(SharedLayout& layout, const Edge& edge, const Kernel& kernel, double rate,
                 std::size_t negatives, std::size_t n, SplitMix& random) {
  std::array<double, 2> p = layout.load(edge.from);
  std::array<double, 2> q = layout.load(edge.to);
  const double dx = p[0] - q[0], dy = p[1] - q[1];
  const double pull = kernel.attraction(dx * dx + dy * dy);
  const double gx = clip(pull * dx), gy = clip(pull * dy);
  p = {p[0] + rate * gx, p[1] + rate * gy};
  q = {q[0] - rate * gx, q[1] - rate * gy};
  layout.store(edge.to, q);

  for (std::size_t s = 0; s < negatives; ++s) {
    const std::size_t other = random.below(n);
    if (other == edge.from) continue;
    const std::array<double, 2> o = layout.load(other);
    const double ox = p[0] - o[0], oy = p[1] - o[1];
    const double r2 = ox * ox + oy * oy;
    if (r2 > 0) {
      const double push = kernel.repulsion(r2);
      p = {p[0] + rate * clip(push * ox), p[1] + rate * clip(push * oy)};
    } else {
      // Coinciding points have no direction to part in; move by the cap.
      p = {p[0] + rate * kClip, p[1] + rate * kClip};
    }
  }
  layout.store(edge.from, p);
}

std::uint64_t mix(std::uint64_t seed, std::uint64_t pass, std::uint64_t chunk) {
  SplitMix m(seed ^ (pass * 0x9e3779b97f4a7c15ULL) ^ (chunk * 0xc2b2ae3d27d4eb4fULL));
  return m.next();
}

}  // namespace

LayoutResult<std::vector<std::array<double, 2>>> layout_graph(const KnnGraph& knn, const GraphLayoutSettings& settings) {
  if (!(settings.b > 0) || !(settings.scale > 0) || !(settings.gradient_step >= 0)) {
    return layout_error("graph layout: b, scale and gradient step must be positive");
  }
  auto graph = detail::fuzzy_graph(knn, settings.edge_exponent);
  if (!graph) return vantorel_storage::Unexpected<LayoutError>(graph.error());
  auto start = detail::diffusion_map_start(*graph, settings.seed);
  if (!start) return vantorel_storage::Unexpected<LayoutError>(start.error());

  const std::size_t n = graph->size();
  const double largest = *std::max_element(graph->weights.begin(), graph->weights.end());
  std::vector<Edge> edges;
  edges.reserve(graph->targets.size());
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t e = graph->offsets[i]; e < graph->offsets[i + 1]; ++e) {
      edges.push_back({static_cast<std::uint32_t>(i), graph->targets[e], graph->weights[e] / largest});
    }
  }

  SharedLayout layout(std::move(*start));
  const Kernel kernel{settings.b, 1.0 / (settings.scale * settings.scale)};
  const std::size_t passes = settings.gradient_batches * settings.samples_per_edge;
  for (std::size_t pass = 0; pass < passes; ++pass) {
    const double rate =
        settings.gradient_step * (1.0 - static_cast<double>(pass) / static_cast<double>(passes));
    tbb::parallel_for(
        tbb::blocked_range<std::size_t>(0, edges.size(), kEdgesPerTask),
        [&](const tbb::blocked_range<std::size_t>& range) {
          SplitMix random(mix(settings.seed, pass, range.begin()));
          for (std::size_t e = range.begin(); e != range.end(); ++e) {
            if (random.uniform() >= edges[e].probability) continue;
            sample_edge(layout, edges[e], kernel, rate, settings.negative_samples, n, random);
          }
        },
        tbb::simple_partitioner());
  }

  std::vector<std::array<double, 2>> result = layout.take();
  for (const auto& p : result) {
    if (!std::isfinite(p[0]) || !std::isfinite(p[1])) return layout_error("graph layout: the layout diverged");
  }
  return result;
}

}  // namespace vantorel_search::umap
