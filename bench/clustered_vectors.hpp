#pragma once

#include <cmath>
#include <cstddef>
#include <random>
#include <vector>

// Clustered 768-dimensional unit vectors, shaped like the embeddings of a vault whose
// notes fall into topics.
namespace clustered_vectors {

inline constexpr std::size_t kDim = 768;

inline void normalise(std::vector<float>& v) {
  double sum = 0;
  for (float x : v) sum += static_cast<double>(x) * x;
  const auto length = static_cast<float>(std::sqrt(sum));
  for (float& x : v) x /= length;
}

// `count` noisy copies of `centres` random unit vectors, each copy of a centre picked
// at random; deterministic for a given seed.
inline std::vector<std::vector<float>> clustered_unit_vectors(std::size_t count, std::size_t centres, unsigned seed) {
  std::mt19937 random(seed);
  std::normal_distribution<float> normal(0.0f, 1.0f);
  std::vector<std::vector<float>> middle(centres, std::vector<float>(kDim));
  for (auto& c : middle) {
    for (float& x : c) x = normal(random);
    normalise(c);
  }
  std::normal_distribution<float> noise(0.0f, 0.03f);
  std::vector<std::vector<float>> out(count);
  for (auto& v : out) {
    v = middle[random() % centres];
    for (float& x : v) x += noise(random);
    normalise(v);
  }
  return out;
}

}  // namespace clustered_vectors
