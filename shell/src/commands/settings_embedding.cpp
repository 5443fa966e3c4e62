// The semantic threshold, the embedding progress and the recent-vaults list.
#include <algorithm>
#include <charconv>
#include <limits>
#include <mutex>
#include <shared_mutex>

#include "vantorel_core/app_meta.hpp"
#include "vantorel_core/embed_index.hpp"
#include "vantorel_core/recent.hpp"
#include "vantorel_lib/commands.hpp"
#include "vantorel_lib/vault_session.hpp"

namespace vantorel_lib::commands {

namespace {

namespace db = vantorel_core::db;
namespace embed_index = vantorel_core::embed_index;

// Reads and stores the similarity threshold, counts the chunks waiting and done, and lists recent
// vaults. The commands that take the state hold its shared lock through their database work, so
// the session cannot be replaced under them by a holder of the exclusive lock. Without an open
// vault, the reading commands answer with defaults, while setting the threshold fails, as there is
// no database to write to.
constexpr char kThresholdKey[] = "semantic_threshold";

// The shortest decimal text that reads back as the same float: "0.3", "1", "0".
std::string shortest_text(float value) {
  // The shortest form of a float is well under 32 characters, so the conversion cannot run out of
  // room.
  char buffer[32];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  return std::string(buffer, end);
}

// Larger counts stop at the 32-bit maximum instead of wrapping: 3000000000 becomes 2147483647.
std::int32_t capped(std::int64_t count) {
  return static_cast<std::int32_t>(std::min<std::int64_t>(count, std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

IpcResult<float> semantic_threshold(AppState& state) {
  std::shared_lock lock(state.lock);
  if (!state.session) return embed_index::kDefaultSemanticThreshold;
  return embed_index::semantic_threshold(state.session->pool);
}

IpcResult<float> set_semantic_threshold(AppState& state, float value) {
  const float clamped = std::clamp(value, 0.0f, 1.0f);
  std::shared_lock lock(state.lock);
  if (!state.session) return ipc_fail(ipc_error::make_error("NoVault", "no vault is currently open", false));
  auto stored = db::with_connection(state.session->pool, [&](db::Connection& conn) {
    return db::app_meta::set(conn, kThresholdKey, shortest_text(clamped));
  });
  if (!stored) return ipc_fail(IpcError::from(stored.error()));
  // Returns the value as stored, so a request for 1.7 answers 1.
  return clamped;
}

IpcResult<EmbedStatus> embed_status(AppState& state) {
  std::shared_lock lock(state.lock);
  if (!state.session) return EmbedStatus{};
  auto pending = embed_index::pending_count(state.session->pool);
  if (!pending) return ipc_fail(IpcError::from(pending.error()));
  auto active = embed_index::active_count(state.session->pool);
  if (!active) return ipc_fail(IpcError::from(active.error()));
  // The two counts come from separate reads, so they need not describe the same instant.
  return EmbedStatus{capped(*pending), capped(*active)};
}

IpcResult<std::vector<RecentEntry>> vault_recent() {
  auto list = vantorel_core::recent::load();
  if (!list) return ipc_fail(IpcError::from(list.error()));
  std::vector<RecentEntry> entries;
  entries.reserve(list->recent.size());
  for (auto& path : list->recent) entries.push_back(RecentEntry{std::move(path)});
  return entries;
}

}  // namespace vantorel_lib::commands
