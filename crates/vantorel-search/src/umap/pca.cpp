// Semantic map: two-dimensional projection by principal components for small or flat sets
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>

#include "kernels.hpp"
#include "vantorel_search/umap.hpp"

namespace vantorel_search::umap {
namespace {

constexpr int kMaxIterations = 64;
constexpr double kTinyLength = 1e-12;
// Vectors per pass of the scatter matrix: the pieces of eight components that one task
// holds (8 × 256 doubles) stay in the first-level cache while the other components
// stream past them.
constexpr std::size_t kScatterBlock = 256;
// Vectors per task when centring and projecting.
constexpr std::size_t kVectorsPerTask = 256;

// Dot product over the common leading components.
double dot(std::span<const double> a, std::span<const double> b) {
  const std::size_t n = std::min(a.size(), b.size());
  double sum = 0;
  for (std::size_t j = 0; j < n; ++j) sum += a[j] * b[j];
  return sum;
}

double length(std::span<const double> v) { return std::sqrt(dot(v, v)); }

// v ← v − (v·u) u
void remove_component(std::vector<double>& v, std::span<const double> u) {
  const double along = dot(v, u);
  const std::size_t n = std::min(v.size(), u.size());
  for (std::size_t j = 0; j < n; ++j) v[j] -= along * u[j];
}

// Power iteration from the fixed start 1, 2, …, 7, 1, 2, …; `scatter_times(v, w)` sets
// w = XᵀX v for the rows X in whichever form the caller holds them.
template <class ScatterTimes>
std::vector<double> power_iteration(std::size_t dim, std::optional<std::span<const double>> orthogonal_to,
                                    ScatterTimes scatter_times) {
  std::vector<double> v(dim);
  for (std::size_t j = 0; j < dim; ++j) v[j] = static_cast<double>(j % 7 + 1);
  if (orthogonal_to) remove_component(v, *orthogonal_to);
  if (const double len = length(v); len > kTinyLength) {
    for (double& x : v) x /= len;
  }

  std::vector<double> w(dim);
  for (int iteration = 0; iteration < kMaxIterations; ++iteration) {
    scatter_times(v, w);
    if (orthogonal_to) remove_component(w, *orthogonal_to);
    const double len = length(w);
    if (len < kTinyLength) return v;
    for (std::size_t j = 0; j < dim; ++j) v[j] = w[j] / len;
  }
  return v;
}

// The centred vectors stored by component: entry j·n + i is component j of vector i
// minus the mean's component j (0 past the vector's own length), in double precision.
struct CentredColumns {
  std::size_t n = 0;
  std::size_t dim = 0;
  std::vector<double> values;

  const double* column(std::size_t j) const { return values.data() + j * n; }
};

CentredColumns centre(std::span<const std::vector<float>> vectors, std::size_t dim) {
  const std::size_t n = vectors.size();
  std::vector<double> mean(dim, 0.0);
  for (const std::vector<float>& v : vectors) {
    const std::size_t m = std::min(v.size(), dim);
    for (std::size_t j = 0; j < m; ++j) mean[j] += v[j];
  }
  for (double& x : mean) x /= static_cast<double>(n);

  // A few vectors per task, so that the writes along each component stay in cache.
  CentredColumns centred{n, dim, std::vector<double>(n * dim, 0.0)};
  tbb::parallel_for(std::size_t{0}, (n + kVectorsPerTask - 1) / kVectorsPerTask, [&](std::size_t task) {
    const std::size_t first = task * kVectorsPerTask;
    const std::size_t last = std::min(first + kVectorsPerTask, n);
    for (std::size_t j = 0; j < dim; ++j) {
      for (std::size_t i = first; i < last; ++i) {
        if (j < vectors[i].size()) centred.values[j * n + i] = static_cast<double>(vectors[i][j]) - mean[j];
      }
    }
  });
  return centred;
}

// The dim × dim scatter matrix XᵀX of the centred vectors, row-major. Entry (j, k) is
// the sum over blocks of vectors, in block order, of the block's column dot product, so
// the result does not depend on how the rows are shared among threads.
std::vector<double> scatter_matrix(const CentredColumns& x) {
  const std::size_t dim = x.dim;
  std::vector<double> scatter(dim * dim, 0.0);
  constexpr std::size_t kPiece = 256;
  constexpr std::size_t kRowsPerTask = 8;
  for (std::size_t start = 0; start < x.n; start += kScatterBlock) {
    const std::size_t count = std::min(kScatterBlock, x.n - start);
    // Eight rows at a time, from the first one's diagonal on: the upper triangle (and
    // a few entries below it, overwritten by the mirror below), in pieces that fit on
    // the stack.
    tbb::parallel_for(std::size_t{0}, (dim + kRowsPerTask - 1) / kRowsPerTask, [&](std::size_t task) {
      const std::size_t j = task * kRowsPerTask;
      const std::size_t rows = std::min(kRowsPerTask, dim - j);
      double block[kRowsPerTask * kPiece];
      for (std::size_t k = j; k < dim; k += kPiece) {
        const std::size_t columns = std::min(kPiece, dim - k);
        kernels::dot_f64_many(x.column(j) + start, x.n, rows, x.column(k) + start, x.n, columns, count, block);
        for (std::size_t r = 0; r < rows; ++r) {
          double* row = scatter.data() + (j + r) * dim + k;
          for (std::size_t c = 0; c < columns; ++c) row[c] += block[r * columns + c];
        }
      }
    });
  }
  for (std::size_t j = 0; j < dim; ++j) {
    for (std::size_t k = 0; k < j; ++k) scatter[j * dim + k] = scatter[k * dim + j];
  }
  return scatter;
}

// Coordinate i = Σ_j x[i][j]·axis[j] in component order, as a plain dot product of the
// centred vector with the axis would sum it; a few vectors per task.
std::vector<double> project(const CentredColumns& x, std::span<const double> axis) {
  std::vector<double> out(x.n, 0.0);
  tbb::parallel_for(std::size_t{0}, (x.n + kVectorsPerTask - 1) / kVectorsPerTask, [&](std::size_t task) {
    const std::size_t first = task * kVectorsPerTask;
    const std::size_t last = std::min(first + kVectorsPerTask, x.n);
    for (std::size_t j = 0; j < x.dim; ++j) {
      const double* column = x.column(j);
      for (std::size_t i = first; i < last; ++i) out[i] += column[i] * axis[j];
    }
  });
  return out;
}

}  // namespace

std::vector<double> principal_axis(std::span<const std::vector<double>> rows, std::size_t dim,
                                   std::optional<std::span<const double>> orthogonal_to) {
  return power_iteration(dim, orthogonal_to, [&](std::span<const double> v, std::vector<double>& w) {
    // w = XᵀX v in two passes over the rows, without forming XᵀX.
    std::fill(w.begin(), w.end(), 0.0);
    for (const std::vector<double>& row : rows) {
      const double s = dot(row, v);
      const std::size_t n = std::min(row.size(), dim);
      for (std::size_t j = 0; j < n; ++j) w[j] += s * row[j];
    }
  });
}

std::vector<Point2> pca_2d(std::span<const std::vector<float>> vectors) {
  if (vectors.empty()) return {};
  const std::size_t dim = vectors.front().size();
  const CentredColumns centred = centre(vectors, dim);

  std::vector<double> first, second;
  if (centred.n >= dim) {
    // At least as many vectors as components: the iterations multiply by the dim × dim
    // scatter matrix, formed once, instead of passing over every vector twice each time.
    const std::vector<double> scatter = scatter_matrix(centred);
    const auto scatter_times = [&](std::span<const double> v, std::vector<double>& w) {
      kernels::dot_f64_many(v.data(), 0, 1, scatter.data(), dim, dim, dim, w.data());
    };
    first = power_iteration(dim, std::nullopt, scatter_times);
    second = power_iteration(dim, std::span<const double>(first), scatter_times);
  } else {
    // Fewer vectors than components: passing over the vectors is the cheaper product.
    std::vector<std::vector<double>> rows(centred.n, std::vector<double>(dim));
    for (std::size_t j = 0; j < dim; ++j) {
      for (std::size_t i = 0; i < centred.n; ++i) rows[i][j] = centred.column(j)[i];
    }
    first = principal_axis(rows, dim);
    second = principal_axis(rows, dim, std::span<const double>(first));
  }

  const std::vector<double> xs = project(centred, first);
  const std::vector<double> ys = project(centred, second);
  std::vector<Point2> points(vectors.size());
  for (std::size_t i = 0; i < points.size(); ++i) points[i] = {static_cast<float>(xs[i]), static_cast<float>(ys[i])};
  return points;
}

}  // namespace vantorel_search::umap
