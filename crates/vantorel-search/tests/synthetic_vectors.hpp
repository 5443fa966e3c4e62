#pragma once

#include <cmath>
#include <cstddef>
#include <random>
#include <vector>

namespace vantorel_search_testing {

inline void normalise(std::vector<float>& v) {
  double sum = 0;
  for (float x : v) sum += static_cast<double>(x) * x;
  const auto length = static_cast<float>(std::sqrt(sum));
  if (length > 0) {
    for (float& x : v) x /= length;
  }
}

inline std::vector<float> random_unit(std::mt19937& random, std::size_t dim) {
  std::normal_distribution<float> normal(0.0f, 1.0f);
  std::vector<float> v(dim);
  for (float& x : v) x = normal(random);
  normalise(v);
  return v;
}

// `count` unit vectors drawn around `centres` random unit centres (point i belongs to
// centre i % centres); `noise` is the spread of each component around its centre.
struct Clustered {
  std::vector<std::vector<float>> vectors;
  std::vector<std::size_t> group;
};

inline Clustered clustered_unit_vectors(std::size_t count, std::size_t centres, std::size_t dim, float noise,
                                        unsigned seed) {
  std::mt19937 random(seed);
  std::vector<std::vector<float>> middle;
  for (std::size_t c = 0; c < centres; ++c) middle.push_back(random_unit(random, dim));
  std::normal_distribution<float> normal(0.0f, noise);
  Clustered out;
  for (std::size_t i = 0; i < count; ++i) {
    std::vector<float> v = middle[i % centres];
    for (float& x : v) x += normal(random);
    normalise(v);
    out.vectors.push_back(std::move(v));
    out.group.push_back(i % centres);
  }
  return out;
}

// True when two labelings split the points the same way, whatever the numbers.
inline bool same_partition(const std::vector<std::size_t>& a, const std::vector<std::size_t>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    for (std::size_t j = i + 1; j < a.size(); ++j) {
      if ((a[i] == a[j]) != (b[i] == b[j])) return false;
    }
  }
  return true;
}

}  // namespace vantorel_search_testing
