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

// Noisy copies of `centres` random unit vectors: copy i of centre `centre_of(i)`;
// deterministic for a given seed.
template <typename CentreOf>
std::vector<std::vector<float>> noisy_unit_copies(std::size_t count, std::size_t centres, std::mt19937& random,
                                                  CentreOf centre_of) {
  std::normal_distribution<float> normal(0.0f, 1.0f);
  std::vector<std::vector<float>> middle(centres, std::vector<float>(kDim));
  for (auto& c : middle) {
    for (float& x : c) x = normal(random);
    normalise(c);
  }
  std::normal_distribution<float> noise(0.0f, 0.03f);
  std::vector<std::vector<float>> out(count);
  for (std::size_t i = 0; i < count; ++i) {
    auto& v = out[i];
    v = middle[centre_of(i) % centres];
    for (float& x : v) x += noise(random);
    normalise(v);
  }
  return out;
}

// `count` noisy copies of `centres` random unit vectors, each copy of a centre picked
// at random; deterministic for a given seed.
inline std::vector<std::vector<float>> clustered_unit_vectors(std::size_t count, std::size_t centres, unsigned seed) {
  std::mt19937 random(seed);
  return noisy_unit_copies(count, centres, random, [&](std::size_t) { return random(); });
}

// One copy per entry of `groups`: entries of one group are copies of one centre.
inline std::vector<std::vector<float>> clustered_unit_vectors_by_group(const std::vector<std::size_t>& groups,
                                                                       std::size_t centres, unsigned seed) {
  std::mt19937 random(seed);
  return noisy_unit_copies(groups.size(), centres, random, [&](std::size_t i) { return groups[i]; });
}

}  // namespace clustered_vectors
