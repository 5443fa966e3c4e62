// Tests of the neighbour graph and the graph layout of the semantic map
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "synthetic_vectors.hpp"
#include "vantorel_search/umap.hpp"

using vantorel_search::umap::KnnGraph;
using vantorel_search::umap::knn_graph;
using vantorel_search::umap::layout_graph;
using vantorel_search_testing::clustered_unit_vectors;

// The graph may miss a few true neighbours, so ids are checked by recall against a brute-force
// scan: of the 600 · 15 = 9000 slots, at least 95%, that is 8550, must hold one of their point's
// exact 15.
TEST(KnnGraph, MatchesExactNeighboursClosely) {
  const auto data = clustered_unit_vectors(600, 6, 48, 0.1f, 31);
  const auto graph = knn_graph(data.vectors, 15);
  ASSERT_TRUE(graph.has_value()) << graph.error().message;
  ASSERT_EQ(graph->size(), 600u);

  std::size_t found = 0;
  for (std::size_t i = 0; i < 600; ++i) {
    std::vector<std::pair<float, std::uint32_t>> exact;
    for (std::size_t j = 0; j < 600; ++j) {
      if (j == i) continue;
      double s = 0;
      for (std::size_t c = 0; c < 48; ++c) s += std::pow(data.vectors[i][c] - data.vectors[j][c], 2);
      exact.emplace_back(static_cast<float>(std::sqrt(s)), static_cast<std::uint32_t>(j));
    }
    // Pairs compare by distance first and id second, so equal distances put the lower index first;
    // only the leading 15 are needed in order.
    std::partial_sort(exact.begin(), exact.begin() + 15, exact.end());
    std::set<std::uint32_t> truth;
    for (int r = 0; r < 15; ++r) truth.insert(exact[r].second);

    // Both arrays are flat with 15 slots per point, so the slots of point 2 start at 30.
    const std::uint32_t* ids = &graph->ids[i * 15];
    const float* distances = &graph->distances[i * 15];
    for (int r = 0; r < 15; ++r) {
      EXPECT_NE(ids[r], i);
      if (r > 0) {
        EXPECT_LE(distances[r - 1], distances[r]);
      }
      found += truth.count(ids[r]);
    }
    // Recall is pooled over all points, but the nearest distance has to be right for each one.
    EXPECT_NEAR(distances[0], exact[0].first, 1e-4);
  }
  EXPECT_GE(static_cast<double>(found) / (600.0 * 15), 0.95);
}

// Each of 15 points has only 14 others, one short of the 15 neighbours asked for.
TEST(KnnGraph, TooFewPointsIsAnError) {
  const auto data = clustered_unit_vectors(15, 3, 8, 0.1f, 1);
  const auto graph = knn_graph(data.vectors, 15);
  ASSERT_FALSE(graph.has_value());
  EXPECT_NE(graph.error().message.find("too few"), std::string::npos);
}

TEST(GraphLayout, MalformedGraphsAreErrors) {
  KnnGraph graph;
  graph.neighbours = 2;
  graph.ids = {1, 2, 0, 2, 0, 7};  // 7: no such point
  graph.distances = {1, 2, 1, 2, 1, 2};
  EXPECT_FALSE(layout_graph(graph).has_value());

  // The ids are valid again, so the NaN in point 0's second slot is the only reason left to refuse
  // the graph.
  graph.ids = {1, 2, 0, 2, 0, 1};
  graph.distances = {1, NAN, 1, 2, 1, 2};
  EXPECT_FALSE(layout_graph(graph).has_value());

  EXPECT_FALSE(layout_graph(KnnGraph{}).has_value());
}

TEST(GraphLayout, GivesFiniteCoordinatesPerPoint) {
  const auto data = clustered_unit_vectors(120, 3, 16, 0.05f, 4);
  const auto graph = knn_graph(data.vectors, 15);
  ASSERT_TRUE(graph.has_value());
  const auto layout = layout_graph(*graph);
  ASSERT_TRUE(layout.has_value()) << layout.error().message;
  ASSERT_EQ(layout->size(), 120u);
  for (const auto& p : *layout) EXPECT_TRUE(std::isfinite(p[0]) && std::isfinite(p[1]));
}
