// The link graph of the live notes (nodes, edges, tags) read for the graph view
#include <algorithm>
#include <cstdint>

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
        "SELECT n.id, n.title, (SELECT GROUP_CONCAT(t.tag) FROM tags t WHERE t.note_id = n.id) AS tags_csv, "
        "(SELECT COUNT(*) FROM links l WHERE (l.source_id = n.id OR l.target_id = n.id) AND l.target_id IS NOT NULL) "
        "AS weight FROM notes n WHERE n.deleted_at IS NULL ORDER BY n.path",
        [](db::Statement&) {},
        [&](const db::Statement& stmt) {
          GraphNode node;
          node.id = stmt.text(0);
          // A note without a title shows as untitled rather than failing the graph.
          node.title = stmt.text(1);
          node.tags = split_tags(stmt.text_view(2));
          const std::int64_t weight = stmt.int64(3);
          node.weight = weight <= 0 ? 0u
                                    : static_cast<std::uint32_t>(std::min<std::int64_t>(weight, UINT32_MAX));
          graph.nodes.push_back(std::move(node));
        });
    if (!nodes) return fail(std::move(nodes).error());

    auto edges = qs::query_rows(
        conn, "SELECT source_id, target_id FROM links WHERE target_id IS NOT NULL AND link_type = 'wikilink'",
        [](db::Statement&) {},
        [&](const db::Statement& stmt) { graph.edges.push_back(GraphEdge{stmt.text(0), stmt.text(1)}); });
    if (!edges) return fail(std::move(edges).error());
    return graph;
  });
}

}  // namespace vantorel_core::graph
