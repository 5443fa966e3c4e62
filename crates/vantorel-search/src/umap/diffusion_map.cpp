// Semantic map layout: the diffusion-map start positions from the fuzzy graph
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>

#include "umap/weighted_graph.hpp"

namespace vantorel_search::umap::detail {
namespace {

constexpr int kIterations = 200;
constexpr double kTinyLength = 1e-12;
constexpr double kExtent = 10.0;
constexpr double kJitter = 1e-4;

double dot(const std::vector<double>& a, const std::vector<double>& b) {
  double sum = 0;
  for (std::size_t i = 0; i < a.size(); ++i) sum += a[i] * b[i];
  return sum;
}

void subtract(std::vector<double>& v, const std::vector<double>& unit) {
  const double along = dot(v, unit);
  for (std::size_t i = 0; i < v.size(); ++i) v[i] -= along * unit[i];
}

bool normalise(std::vector<double>& v) {
  const double length = std::sqrt(dot(v, v));
  if (!(length > kTinyLength) || !std::isfinite(length)) return false;
  for (double& x : v) x /= length;
  return true;
}

// The lazy walk in symmetric form, x ↦ (x + D^-½ W D^-½ x) / 2: its eigenvalues lie in
// [0, 1], so power iteration finds the slowest-mixing directions of the graph.
class LazyWalk {
 public:
  explicit LazyWalk(const WeightedGraph& graph) : graph_(graph), scale_(graph.size()) {
    for (std::size_t i = 0; i < graph.size(); ++i) {
      double degree = 0;
      for (std::size_t e = graph.offsets[i]; e < graph.offsets[i + 1]; ++e) degree += graph.weights[e];
      scale_[i] = 1.0 / std::sqrt(degree);
    }
  }

  // 1 / sqrt(degree) of each point.
  const std::vector<double>& scale() const { return scale_; }

  std::vector<double> apply(const std::vector<double>& x) const {
    std::vector<double> out(x.size());
    tbb::parallel_for(std::size_t{0}, x.size(), [&](std::size_t i) {
      double sum = 0;
      for (std::size_t e = graph_.offsets[i]; e < graph_.offsets[i + 1]; ++e) {
        sum += graph_.weights[e] * scale_[graph_.targets[e]] * x[graph_.targets[e]];
      }
      out[i] = 0.5 * (x[i] + scale_[i] * sum);
    });
    return out;
  }

 private:
  const WeightedGraph& graph_;
  std::vector<double> scale_;
};

}  // namespace

LayoutResult<std::vector<std::array<double, 2>>> diffusion_map_start(const WeightedGraph& graph,
                                                                     std::uint64_t seed) {
  const std::size_t n = graph.size();
  if (n < 3) return layout_error("diffusion map: too few points");
  const LazyWalk walk(graph);

  // The walk's top eigenvector (eigenvalue 1) is sqrt(degree): it carries no layout
  // information and is projected out of every iterate.
  std::vector<double> trivial(n);
  for (std::size_t i = 0; i < n; ++i) trivial[i] = 1.0 / walk.scale()[i];
  if (!normalise(trivial)) return layout_error("diffusion map: the graph has no weight");

  SplitMix random(seed);
  std::array<std::vector<double>, 2> basis;
  for (auto& v : basis) {
    v.resize(n);
    for (double& x : v) x = random.uniform() - 0.5;
  }

  // Orthogonal iteration on a two-dimensional subspace.
  auto orthonormalise = [&]() {
    subtract(basis[0], trivial);
    if (!normalise(basis[0])) return false;
    subtract(basis[1], trivial);
    subtract(basis[1], basis[0]);
    return normalise(basis[1]);
  };
  if (!orthonormalise()) return layout_error("diffusion map: degenerate start");
  for (int iteration = 0; iteration < kIterations; ++iteration) {
    basis[0] = walk.apply(basis[0]);
    basis[1] = walk.apply(basis[1]);
    if (!orthonormalise()) return layout_error("diffusion map: the iteration collapsed");
  }

  std::vector<std::array<double, 2>> start(n);
  for (std::size_t axis = 0; axis < 2; ++axis) {
    const double eigenvalue = dot(basis[axis], walk.apply(basis[axis]));
    double low = 0, high = 0;
    for (std::size_t i = 0; i < n; ++i) {
      // Diffusion coordinates are eigenvectors of the random walk D^-1 W: D^-½ u.
      const double x = eigenvalue * walk.scale()[i] * basis[axis][i];
      start[i][axis] = x;
      low = i == 0 ? x : std::min(low, x);
      high = i == 0 ? x : std::max(high, x);
    }
    const double range = high - low;
    if (!(range > 0) || !std::isfinite(range)) return layout_error("diffusion map: an axis has no extent");
    for (std::size_t i = 0; i < n; ++i) {
      start[i][axis] = kExtent * (start[i][axis] - low) / range + kJitter * (random.uniform() - 0.5);
    }
  }
  return start;
}

}  // namespace vantorel_search::umap::detail
