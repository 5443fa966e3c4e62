// Tests of the link graph read: nodes, tags, weights and resolved edges
#include <algorithm>

#include <gtest/gtest.h>

#include "index_rows_fixture.hpp"
#include "vantorel_core/graph.hpp"

namespace vantorel_core {
namespace {

using graph::GraphEdge;
using graph::GraphNode;

class GraphTest : public testing::IndexRowsTest {};

// A note's weight counts the resolved links that start or end at it, embeds included, while edges
// come from wikilinks alone.
TEST_F(GraphTest, NodesByPathWithTagsAndWeightsEdgesOnlyForResolvedWikilinks) {
  // Ids and paths are in opposite order for A and B, so a result sorted by id would fail the
  // checks by position.
  add_note({.id = "A", .path = "b.md", .title = "Alpha"});
  add_note({.id = "B", .path = "a.md", .title = "Beta"});
  add_note({.id = "S", .path = "self.md", .title = "Self"});
  add_note({.id = "L", .path = "lonely.md", .title = "Lonely"});
  add_note({.id = "T", .path = "trashed.md", .title = "Gone", .deleted_at = 1});
  add_tag("A", " x ");
  add_tag("A", "one,two");  // a comma splits a tag in the graph
  add_link("A", "B", "Beta");
  add_link("A", "B", "beta", "embed");  // weight only
  add_link("A", std::nullopt, "Nowhere");
  add_link("S", "S", "Self");  // counts once
  add_link("B", "T", "Gone");  // points at a trashed note: still an edge

  auto graph = graph::fetch(pool());
  ASSERT_TRUE(graph) << graph.error().message();
  ASSERT_EQ(graph->nodes.size(), 4u);
  // The 3 is made up of the two links from A and the one to T, even though T is trashed and is not
  // among the nodes.
  EXPECT_EQ(graph->nodes[0], (GraphNode{"B", "Beta", {}, 3}));
  EXPECT_EQ(graph->nodes[1].id, "A");
  // Both links to B count; the one to "Nowhere" has no target and adds nothing.
  EXPECT_EQ(graph->nodes[1].weight, 2u);
  auto tags = graph->nodes[1].tags;
  // The order of the tags is left open by sorting them first. The spaces around " x " must be
  // gone.
  std::sort(tags.begin(), tags.end());
  EXPECT_EQ(tags, (std::vector<std::string>{"one", "two", "x"}));
  EXPECT_EQ(graph->nodes[2], (GraphNode{"L", "Lonely", {}, 0}));
  EXPECT_EQ(graph->nodes[3], (GraphNode{"S", "Self", {}, 1}));

  auto edges = graph->edges;
  std::sort(edges.begin(), edges.end(),
            [](const GraphEdge& a, const GraphEdge& b) { return a.source + a.target < b.source + b.target; });
  // The embed adds no second edge from A to B. T appears as a target without being a node, so a
  // reader of the graph must cope with an edge whose end is not in the node list.
  EXPECT_EQ(edges, (std::vector<GraphEdge>{{"A", "B"}, {"B", "T"}, {"S", "S"}}));
}

TEST_F(GraphTest, NoteWithoutTitleDoesNotFailTheGraph) {
  add_note({.id = "A", .path = "a.md", .title = std::nullopt});
  add_note({.id = "B", .path = "b.md", .title = "B"});

  auto graph = graph::fetch(pool());
  ASSERT_TRUE(graph) << graph.error().message();
  ASSERT_EQ(graph->nodes.size(), 2u);
  // A null title becomes an empty string, and the note stays in the graph.
  EXPECT_EQ(graph->nodes[0].title, "");
  EXPECT_EQ(graph->nodes[1].title, "B");
}

TEST_F(GraphTest, EmptyVaultGivesEmptyGraph) {
  auto graph = graph::fetch(pool());
  ASSERT_TRUE(graph);
  EXPECT_EQ(*graph, graph::GraphData{});
}

}  // namespace
}  // namespace vantorel_core
