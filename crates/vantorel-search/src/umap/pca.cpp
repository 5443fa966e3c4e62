#include <algorithm>
#include <cmath>

#include "vantorel_search/umap.hpp"

namespace vantorel_search::umap {
namespace {

constexpr int kMaxIterations = 64;
constexpr double kTinyLength = 1e-12;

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

}  // namespace

std::vector<double> principal_axis(std::span<const std::vector<double>> rows, std::size_t dim,
                                   std::optional<std::span<const double>> orthogonal_to) {
  std::vector<double> v(dim);
  for (std::size_t j = 0; j < dim; ++j) v[j] = static_cast<double>(j % 7 + 1);
  if (orthogonal_to) remove_component(v, *orthogonal_to);
  if (const double len = length(v); len > kTinyLength) {
    for (double& x : v) x /= len;
  }

  std::vector<double> w(dim);
  for (int iteration = 0; iteration < kMaxIterations; ++iteration) {
    // w = XᵀX v in two passes over the rows, without forming XᵀX.
    std::fill(w.begin(), w.end(), 0.0);
    for (const std::vector<double>& row : rows) {
      const double s = dot(row, v);
      const std::size_t n = std::min(row.size(), dim);
      for (std::size_t j = 0; j < n; ++j) w[j] += s * row[j];
    }
    if (orthogonal_to) remove_component(w, *orthogonal_to);
    const double len = length(w);
    if (len < kTinyLength) return v;
    for (std::size_t j = 0; j < dim; ++j) v[j] = w[j] / len;
  }
  return v;
}

std::vector<Point2> pca_2d(std::span<const std::vector<float>> vectors) {
  if (vectors.empty()) return {};
  const std::size_t n = vectors.size();
  const std::size_t dim = vectors.front().size();

  std::vector<double> mean(dim, 0.0);
  for (const std::vector<float>& v : vectors) {
    const std::size_t m = std::min(v.size(), dim);
    for (std::size_t j = 0; j < m; ++j) mean[j] += v[j];
  }
  for (double& x : mean) x /= static_cast<double>(n);

  std::vector<std::vector<double>> centred(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t m = std::min(vectors[i].size(), dim);
    centred[i].resize(m);
    for (std::size_t j = 0; j < m; ++j) centred[i][j] = static_cast<double>(vectors[i][j]) - mean[j];
  }

  const std::vector<double> first = principal_axis(centred, dim);
  const std::vector<double> second = principal_axis(centred, dim, std::span<const double>(first));

  std::vector<Point2> points(n);
  for (std::size_t i = 0; i < n; ++i) {
    points[i] = {static_cast<float>(dot(centred[i], first)), static_cast<float>(dot(centred[i], second))};
  }
  return points;
}

}  // namespace vantorel_search::umap
