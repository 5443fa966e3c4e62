#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>

#include "vantorel_lib/app_handle.hpp"
#include "vantorel_lib/app_state.hpp"
#include "vantorel_lib/vault_session.hpp"
#include "vantorel_storage/watcher.hpp"

// Turns the open vault's file changes into index updates and "vault://changed" events.
namespace vantorel_lib::watcher_bridge {

using vantorel_storage::watcher::VaultChanges;
using vantorel_storage::watcher::VaultWatcher;

inline constexpr std::size_t WATCHER_CHANNEL_CAPACITY = 64;
inline constexpr auto SELF_WRITE_WINDOW = std::chrono::seconds(2);

// Starts the watcher of `vault_root`, its forwarding thread and its reindex task (on
// `state.runtime`). The bridge belongs to the session whose `recent_writes` it is given:
// once another session (or none) is open, it drops what is queued and ends. None, after
// a logged warning, when the watcher cannot start.
std::optional<VaultWatcher> spawn_vault_watcher(AppHandle& app, state::AppState& state,
                                                const std::filesystem::path& vault_root,
                                                std::shared_ptr<state::RecentWrites> recent_writes);

// Removes the application's own writes of the last two seconds from a batch (and
// forgets records of that age or older).
void drop_own_writes(state::RecentWrites& writes, VaultChanges& batch, std::chrono::steady_clock::time_point now);

// Sends "vault://changed" with the batch; the outcome is not reported.
void emit_vault_changed(AppHandle& app, const VaultChanges& changes);

}  // namespace vantorel_lib::watcher_bridge
