// Tests of the map's clustering and similarity edges against plainly written references
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "synthetic_vectors.hpp"
#include "vantorel_search/cluster.hpp"

using vantorel_search::cluster::cluster_count;
using vantorel_search::cluster::Edge;
using vantorel_search::cluster::farthest_first_seeds;
using vantorel_search::cluster::kmeans_labels;
using vantorel_search::cluster::similarity_edges;
using vantorel_search_testing::clustered_unit_vectors;
using vantorel_search_testing::same_partition;

namespace {

// The edge rule written out plainly: all products of a point, stable-sorted highest
// first, the first four kept. Only for inputs whose products are exact (small
// integers), so summation order cannot matter.
std::vector<Edge> reference_edges(const std::vector<std::vector<float>>& v) {
  std::set<Edge> edges;
  for (std::size_t k = 0; k < v.size(); ++k) {
    std::vector<std::pair<std::size_t, float>> products;
    for (std::size_t l = 0; l < v.size(); ++l) {
      if (l == k) continue;
      float dot = 0;
      for (std::size_t j = 0; j < std::min(v[k].size(), v[l].size()); ++j) dot += v[k][j] * v[l][j];
      products.emplace_back(l, dot);
    }
    std::stable_sort(products.begin(), products.end(), [](auto& a, auto& b) { return a.second > b.second; });
    for (std::size_t e = 0; e < std::min<std::size_t>(4, products.size()); ++e) {
      const auto a = static_cast<std::uint32_t>(std::min(k, products[e].first));
      const auto b = static_cast<std::uint32_t>(std::max(k, products[e].first));
      edges.insert({a, b});
    }
  }
  return {edges.begin(), edges.end()};
}

std::vector<std::vector<float>> small_integer_vectors(std::size_t n, std::size_t dim, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> value(-2, 2);
  std::vector<std::vector<float>> v(n, std::vector<float>(dim));
  for (auto& row : v) {
    for (float& x : row) x = static_cast<float>(value(random));
  }
  return v;
}

}  // namespace

TEST(ClusterCount, FollowsTheTable) {
  const std::vector<std::pair<std::size_t, std::size_t>> cases = {
      {0, 0},  {1, 1},  {2, 2},  {3, 3},  {5, 3},  {6, 3},  {12, 3}, {13, 4},  {20, 4},
      {21, 5}, {30, 5}, {31, 6}, {42, 6}, {43, 7}, {56, 7}, {57, 8}, {200, 8}, {10000, 8}};
  for (const auto& [n, k] : cases) EXPECT_EQ(cluster_count(n), k) << "n = " << n;
}

TEST(SimilarityEdges, MatchTheStableSortRuleIncludingTies) {
  // Few distinct small-integer values: many exactly equal products, so the lower-index
  // rule decides often. Sizes cross the tile and lane boundaries.
  for (const auto& [n, dim] : std::vector<std::pair<std::size_t, std::size_t>>{{3, 4}, {5, 3}, {70, 13}, {300, 37}}) {
    const auto v = small_integer_vectors(n, dim, static_cast<unsigned>(n));
    EXPECT_EQ(similarity_edges(v), reference_edges(v)) << "n = " << n;
  }
}

TEST(SimilarityEdges, SmallAndMutualCases) {
  EXPECT_TRUE(similarity_edges({}).empty());
  EXPECT_TRUE(similarity_edges(std::vector<std::vector<float>>{{1, 0}}).empty());
  // Each of two points is the other's best match: one edge.
  EXPECT_EQ(similarity_edges(std::vector<std::vector<float>>{{1, 0}, {0.9f, 0.1f}}), (std::vector<Edge>{{0, 1}}));
  const std::vector<std::vector<float>> three = {{1, 0}, {0, 1}, {1, 1}};
  EXPECT_EQ(similarity_edges(three), (std::vector<Edge>{{0, 1}, {0, 2}, {1, 2}}));
}

TEST(SimilarityEdges, DifferingLengthsUseCommonLeadingComponents) {
  // Over common components point 1 ({1}) matches point 0 as well as point 2 does.
  const std::vector<std::vector<float>> v = {{1, 0, 0}, {1}, {1, 5, 0}, {}, {0, 0, 9, 9}};
  EXPECT_EQ(similarity_edges(v), reference_edges(v));
}

TEST(FarthestFirstSeeds, PicksTheFartherPointThenTheOther) {
  const std::vector<float> p0 = {0, 0};
  struct Case {
    std::vector<float> p1, p2;
    std::vector<std::size_t> seeds;
  };
  const std::vector<Case> cases = {
      {{3, 0}, {0, 1}, {0, 1, 2}},  // point 1 farther from point 0
      {{1, 0}, {0, 3}, {0, 2, 1}},  // point 2 farther
      {{2, 0}, {0, 2}, {0, 1, 2}},  // tie: the lower index
  };
  for (const auto& c : cases) {
    const std::vector<std::vector<float>> v = {p0, c.p1, c.p2, p0, p0};
    EXPECT_EQ(farthest_first_seeds(v, 3), c.seeds);
  }
}

TEST(FarthestFirstSeeds, StopsWhenEveryPointSitsOnASeed) {
  const std::vector<std::vector<float>> v = {{1, 2}, {3, 4}, {1, 2}, {3, 4}, {1, 2}};
  EXPECT_EQ(farthest_first_seeds(v, 3), (std::vector<std::size_t>{0, 1}));
  const std::vector<std::vector<float>> same(6, std::vector<float>{0.5f, 0.5f});
  EXPECT_EQ(farthest_first_seeds(same, 3), (std::vector<std::size_t>{0}));
  EXPECT_EQ(kmeans_labels(same, 3), std::vector<std::size_t>(6, 0));
}

TEST(KMeans, RecoversWellSeparatedGroups) {
  const auto data = clustered_unit_vectors(200, 4, 64, 0.02f, 21);
  const auto labels = kmeans_labels(data.vectors, 4);
  EXPECT_TRUE(same_partition(labels, data.group));
  EXPECT_EQ(labels[0], 0u);  // numbered in seeding order, which starts at point 0
}

TEST(KMeans, TwoPointsAndTrivialCounts) {
  EXPECT_EQ(kmeans_labels(std::vector<std::vector<float>>{{1, 0}, {0, 1}}, 2), (std::vector<std::size_t>{0, 1}));
  EXPECT_EQ(kmeans_labels(std::vector<std::vector<float>>{{1, 0}, {1, 0}}, 2), (std::vector<std::size_t>{0, 0}));
  EXPECT_EQ(kmeans_labels(std::vector<std::vector<float>>{{1, 0}, {0, 1}}, 1), (std::vector<std::size_t>{0, 0}));
  EXPECT_TRUE(kmeans_labels({}, 3).empty());
}

TEST(KMeans, SeedsThenLloydRounds) {
  // Seeds: point 0 (at 0), point 5 (at 10, farthest), point 3 (at 4.5, farthest from
  // both). Point 2 starts nearer 0 than 4.5 and stays; the centres move to 1, 5.25, 10.
  const std::vector<std::vector<float>> v = {{0}, {1}, {2}, {4.5f}, {6}, {10}};
  EXPECT_EQ(farthest_first_seeds(v, 3), (std::vector<std::size_t>{0, 5, 3}));
  EXPECT_EQ(kmeans_labels(v, 3), (std::vector<std::size_t>{0, 0, 0, 2, 2, 1}));
}

TEST(KMeans, ConvergedLabelsPointAtTheNearestMean) {
  std::mt19937 random(5);
  std::uniform_real_distribution<float> coordinate(0.0f, 1.0f);
  std::vector<std::vector<float>> v(300, std::vector<float>(2));
  for (auto& p : v) p = {coordinate(random), coordinate(random)};
  const auto labels = kmeans_labels(v, 8);

  std::vector<std::vector<double>> mean(8, std::vector<double>(2, 0.0));
  std::vector<int> count(8, 0);
  for (std::size_t i = 0; i < v.size(); ++i) {
    ASSERT_LT(labels[i], 8u);
    mean[labels[i]][0] += v[i][0];
    mean[labels[i]][1] += v[i][1];
    ++count[labels[i]];
  }
  for (std::size_t c = 0; c < 8; ++c) {
    ASSERT_GT(count[c], 0);
    mean[c][0] /= count[c];
    mean[c][1] /= count[c];
  }
  auto d2 = [&](std::size_t i, std::size_t c) {
    return std::pow(v[i][0] - mean[c][0], 2) + std::pow(v[i][1] - mean[c][1], 2);
  };
  for (std::size_t i = 0; i < v.size(); ++i) {
    for (std::size_t c = 0; c < 8; ++c) EXPECT_LE(d2(i, labels[i]), d2(i, c) + 1e-9) << "point " << i;
  }
}
