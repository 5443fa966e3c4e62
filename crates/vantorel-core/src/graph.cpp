// The link graph of the live notes (nodes, edges, tags) read for the graph view
#include <algorithm>
#include <cstdint>
#include <string_view>
#include <unordered_map>

#include "query_support.hpp"
#include "vantorel_core/graph.hpp"
#include "vantorel_storage/unicode.hpp"

namespace vantorel_core::graph {

namespace qs = query_support;

namespace {

std::vector<std::string> split_tags(std::string_view csv) {
  std::vector<std::string> tags;
  std::size_t start = 0;
  for (;;) {
    const auto comma = csv.find(',', start);
    const auto piece = vantorel_storage::unicode::trim(
        csv.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (!piece.empty()) tags.emplace_back(piece);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return tags;
}

}  // namespace

Result<GraphData> fetch(const db::Pool& pool) {
  return db::with_connection(pool, [&](db::Connection& conn) -> Result<GraphData> {
    GraphData graph;
    auto nodes = qs::query_rows(
        conn,
        "SELECT n.id, n.title, (SELECT GROUP_CONCAT(t.tag) FROM tags t WHERE t.note_id = n.id) AS tags_csv "
        "FROM notes n WHERE n.deleted_at IS NULL ORDER BY n.path",
        [](db::Statement&) {},
        [&](const db::Statement& stmt) {
          GraphNode node;
          node.id = stmt.text(0);
          // A note without a title shows as untitled rather than failing the graph.
          node.title = stmt.text(1);
          node.tags = split_tags(stmt.text_view(2));
          graph.nodes.push_back(std::move(node));
        });
    if (!nodes) return fail(std::move(nodes).error());

    // The weights are counted from the same single pass over the resolved links that
    // yields the edges: looking up each note's links by index instead visits every link
    // row twice at random, several times the cost on a large vault.
    std::unordered_map<std::string_view, std::uint64_t> weights;
    weights.reserve(graph.nodes.size());
    for (const auto& node : graph.nodes) weights.emplace(node.id, 0);
    const auto count = [&](std::string_view id) {
      if (auto it = weights.find(id); it != weights.end()) ++it->second;
    };
    auto links = qs::query_rows(
        conn, "SELECT source_id, target_id, link_type = 'wikilink' FROM links NOT INDEXED WHERE target_id IS NOT NULL",
        [](db::Statement&) {},
        [&](const db::Statement& stmt) {
          const std::string_view source = stmt.text_view(0);
          const std::string_view target = stmt.text_view(1);
          count(source);
          if (target != source) count(target);  // a link to itself counts once
          if (stmt.int64(2) != 0) graph.edges.push_back(GraphEdge{std::string(source), std::string(target)});
        });
    if (!links) return fail(std::move(links).error());
    for (auto& node : graph.nodes) {
      node.weight = static_cast<std::uint32_t>(std::min<std::uint64_t>(weights[node.id], UINT32_MAX));
    }
    return graph;
  });
}

}  // namespace vantorel_core::graph
