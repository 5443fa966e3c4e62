// Tests of the semantic map: small sets, the switch to graph layout, separation of groups
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "synthetic_vectors.hpp"
#include "vantorel_search/vector_map.hpp"

using vantorel_search::layout_vector_map;
using vantorel_search::cluster::Edge;
using vantorel_search::umap::pca_2d;
using vantorel_search::umap::Point2;
using vantorel_search_testing::clustered_unit_vectors;
using vantorel_search_testing::same_partition;

namespace {

double distance(const Point2& a, const Point2& b) { return std::hypot(a.x - b.x, a.y - b.y); }

}  // namespace

TEST(VectorMap, NoneOneAndTwoPoints) {
  const auto none = layout_vector_map({});
  EXPECT_TRUE(none.coordinates.empty() && none.edges.empty() && none.labels.empty());

  const auto one = layout_vector_map(std::vector<std::vector<float>>{{0.6f, 0.8f}});
  // A single point has nothing to be placed against and sits at the origin with its own label 0.
  EXPECT_EQ(one.coordinates, (std::vector<Point2>{{0, 0}}));
  EXPECT_TRUE(one.edges.empty());
  EXPECT_EQ(one.labels, (std::vector<std::size_t>{0}));

  const auto two = layout_vector_map(std::vector<std::vector<float>>{{1, 0}, {0, 1}});
  ASSERT_EQ(two.coordinates.size(), 2u);
  // Two points stand opposite each other on the unit circle, at angles 0 and π, whatever their
  // vectors are worth to each other.
  EXPECT_EQ(two.coordinates[0], (Point2{1.0f, 0.0f}));
  EXPECT_EQ(two.coordinates[1].x, -1.0f);
  EXPECT_EQ(two.coordinates[1].y, -8.742278e-08f);  // sin of the single-precision π
  // The vectors are at right angles, yet they are still joined: an edge does not imply a shared
  // label, as the next check shows.
  EXPECT_EQ(two.edges, (std::vector<Edge>{{0, 1}}));
  EXPECT_EQ(two.labels, (std::vector<std::size_t>{0, 1}));

  const auto equal = layout_vector_map(std::vector<std::vector<float>>{{1, 0}, {1, 0}});
  EXPECT_EQ(equal.labels, (std::vector<std::size_t>{0, 0}));
}

TEST(VectorMap, ProjectionBelowFiftyPointsGraphLayoutFromFifty) {
  const auto data = clustered_unit_vectors(50, 3, 32, 0.2f, 2);
  // A prefix of the same data, so the number of points is what separates the two cases.
  const std::vector<std::vector<float>> first49(data.vectors.begin(), data.vectors.begin() + 49);
  EXPECT_EQ(layout_vector_map(first49).coordinates, pca_2d(first49));
  const auto fifty = layout_vector_map(data.vectors);
  ASSERT_EQ(fifty.coordinates.size(), 50u);
  EXPECT_NE(fifty.coordinates, pca_2d(data.vectors));
  EXPECT_EQ(fifty.labels.size(), 50u);
}

// 60 points are enough for the graph layout, but with no differences between them the result must
// equal the projection.
TEST(VectorMap, IdenticalVectorsTakeTheProjection) {
  std::vector<float> v(768);
  for (std::size_t j = 0; j < v.size(); ++j) v[j] = static_cast<float>(j % 5) * 0.01f;
  const std::vector<std::vector<float>> same(60, v);
  const auto map = layout_vector_map(same);

  ASSERT_EQ(map.coordinates.size(), 60u);
  EXPECT_EQ(map.coordinates, pca_2d(same));
  for (const auto& p : map.coordinates) {
    // A tolerance, because the mean of 60 equal floats may be rounded slightly away from their
    // value.
    EXPECT_NEAR(p.x, 0.0f, 1e-6);
    EXPECT_NEAR(p.y, 0.0f, 1e-6);
  }
  EXPECT_EQ(map.labels, std::vector<std::size_t>(60, 0));

  // Every product ties, so each point chooses the four lowest other indices.
  std::set<Edge> expected;
  // Point 0 picks 1, 2, 3, 4; point 2 picks 0, 1, 3, 4; point 10 picks 0, 1, 2, 3.
  for (std::uint32_t k = 0; k < 60; ++k) {
    std::uint32_t chosen = 0;
    for (std::uint32_t l = 0; chosen < 4; ++l) {
      if (l == k) continue;
      // Lower index first, so a pair chosen from both ends is stored once: 10 pairs among points 0
      // to 4 and 4 for each of the other 55 make 230 edges.
      expected.insert({std::min(k, l), std::max(k, l)});
      ++chosen;
    }
  }
  // The set iterates in ascending order, so the map's edges must come sorted and without
  // duplicates.
  EXPECT_EQ(map.edges, std::vector<Edge>(expected.begin(), expected.end()));
}

TEST(VectorMap, GraphLayoutKeepsWellSeparatedGroupsApart) {
  const auto data = clustered_unit_vectors(200, 4, 768, 0.02f, 17);
  const auto map = layout_vector_map(data.vectors);
  ASSERT_EQ(map.coordinates.size(), 200u);
  EXPECT_NE(map.coordinates, pca_2d(data.vectors));  // the graph layout ran, not the fall-back

  double within = 0, between = 0;
  std::size_t within_pairs = 0, between_pairs = 0;
  for (std::size_t i = 0; i < 200; ++i) {
    // Starting at i + 1 counts each pair once: 4 * 1225 = 4900 pairs within the groups of 50 and
    // 15000 between them.
    for (std::size_t j = i + 1; j < 200; ++j) {
      const double d = distance(map.coordinates[i], map.coordinates[j]);
      if (data.group[i] == data.group[j]) {
        within += d;
        ++within_pairs;
      } else {
        between += d;
        ++between_pairs;
      }
    }
  }
  // A ratio of means does not depend on the overall scale of the layout or on the unequal pair
  // counts.
  const double ratio = (within / within_pairs) / (between / between_pairs);
  EXPECT_LT(ratio, 0.3) << "mean distance within a group / between groups";

  // n = 200 gives 8 clusters; none of them mixes two groups.
  ASSERT_EQ(map.labels.size(), 200u);
  for (std::size_t i = 0; i < 200; ++i) {
    EXPECT_LT(map.labels[i], 8u);
    for (std::size_t j = 0; j < 200; ++j) {
      // Checked in one direction only: with more clusters than groups, one group may be spread
      // over several labels.
      if (map.labels[i] == map.labels[j]) {
        EXPECT_EQ(data.group[i], data.group[j]);
      }
    }
  }
  for (const Edge& e : map.edges) {
    EXPECT_LT(e.a, e.b);
    EXPECT_EQ(data.group[e.a], data.group[e.b]);
  }
}

TEST(VectorMap, DifferingLengthsNeverFail) {
  // One size on each side of the 50-point switch, so both layouts meet the uneven lengths.
  for (std::size_t n : {5u, 60u}) {
    auto data = clustered_unit_vectors(n, 3, 64, 0.1f, 9);
    // The work dimension here is 64: one vector is cut to 10 components, one is emptied and one is
    // lengthened to 100.
    data.vectors[1].resize(10);
    data.vectors[2].clear();
    data.vectors[3].resize(100, 0.25f);
    const auto map = layout_vector_map(data.vectors);
    ASSERT_EQ(map.coordinates.size(), n);
    ASSERT_EQ(map.labels.size(), n);
    // Guards against NaN or infinity, which a division by a zero length would produce.
    for (const auto& p : map.coordinates) EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
    for (const Edge& e : map.edges) EXPECT_LT(e.b, n);
  }
  // The first vector sets the work dimension, even when it is short or empty.
  for (std::size_t n : {4u, 60u}) {
    for (std::size_t first_length : {0u, 1u}) {
      auto data = clustered_unit_vectors(n, 3, 16, 0.1f, 10);
      // With length 0 no component is left to compare for any point, and every point must still
      // get a finite position and a label.
      data.vectors[0].resize(first_length);
      const auto map = layout_vector_map(data.vectors);
      ASSERT_EQ(map.coordinates.size(), n);
      ASSERT_EQ(map.labels.size(), n);
      for (const auto& p : map.coordinates) EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
    }
  }
}
