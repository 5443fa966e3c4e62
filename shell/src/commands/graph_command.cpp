// The link graph command: served from the session's cache while it is fresh, built
// from the database otherwise.
#include <chrono>
#include <mutex>
#include <shared_mutex>

#include "vantorel_core/graph.hpp"
#include "vantorel_lib/command_helpers.hpp"
#include "vantorel_lib/commands.hpp"
#include "vantorel_lib/vault_session.hpp"

namespace vantorel_lib::commands {

namespace {

using Clock = std::chrono::steady_clock;

// Changes the watcher does not report (the application's own writes) show after this.
constexpr auto kGraphLifetime = std::chrono::seconds(5);

// A build instant ahead of the clock's reading counts as fresh as well.
bool fresh(Clock::time_point built, Clock::time_point now) { return built > now || now - built < kGraphLifetime; }

GraphDataDto to_dto(const vantorel_core::graph::GraphData& graph) {
  GraphDataDto dto;
  dto.nodes.reserve(graph.nodes.size());
  for (const auto& node : graph.nodes) dto.nodes.push_back(GraphNodeDto{node.id, node.title, node.tags, node.weight});
  dto.edges.reserve(graph.edges.size());
  for (const auto& edge : graph.edges) dto.edges.push_back(GraphEdgeDto{edge.source, edge.target});
  return dto;
}

}  // namespace

IpcResult<GraphDataDto> graph_data(AppState& state) {
  // Held across the queries: opening or closing a vault waits for the graph.
  std::shared_lock app(state.lock);
  if (!state.session) return ipc_fail(no_vault_error());
  state::GraphCache& cache = *state.session->graph_cache;
  {
    std::shared_lock cached(cache.lock);
    if (cache.graph && fresh(cache.built, Clock::now())) return to_dto(*cache.graph);
  }

  auto graph = vantorel_core::graph::fetch(state.session->pool);
  if (!graph) return ipc_fail(ipc_error::make_error("Graph", graph.error().message(), true));
  GraphDataDto dto = to_dto(*graph);
  {
    std::unique_lock stored(cache.lock);
    cache.graph = std::move(*graph);
    cache.built = Clock::now();
  }
  return dto;
}

}  // namespace vantorel_lib::commands
