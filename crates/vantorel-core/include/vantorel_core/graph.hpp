#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vantorel_core/db.hpp"
#include "vantorel_core/error.hpp"

// The link graph of the live notes.
namespace vantorel_core::graph {

struct GraphNode {
  std::string id;
  std::string title;  // empty when the note has no stored title
  std::vector<std::string> tags;
  // Resolved link rows (wikilinks and embeds) with the note as source or target; a
  // link to itself counts once.
  std::uint32_t weight = 0;
  bool operator==(const GraphNode&) const = default;
};

struct GraphEdge {
  std::string source;
  std::string target;
  bool operator==(const GraphEdge&) const = default;
};

struct GraphData {
  std::vector<GraphNode> nodes;  // one per live note, by path
  std::vector<GraphEdge> edges;  // one per resolved wikilink; ends may be trashed notes
  bool operator==(const GraphData&) const = default;
};

// Reads the graph. Embeds count in the weight but are not edges; edges are not
// matched against the nodes (consumers drop those whose ends they do not show).
Result<GraphData> fetch(const db::Pool& pool);

}  // namespace vantorel_core::graph
