#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

#include <boost/asio/any_io_executor.hpp>

#include "vantorel_core/db.hpp"
#include "vantorel_lib/app_handle.hpp"
#include "vantorel_lib/app_state.hpp"
#include "vantorel_lib/ipc_error.hpp"
#include "vantorel_lib/ipc_records.hpp"
#include "vantorel_lib/vault_session.hpp"

// Opening and closing the one vault session, and the per-vault background work that an
// opening starts: the reconcile and the lock-state sync.
namespace vantorel_lib::commands {

using ipc::VaultStatus;


// A count of rows as the records carry it: beyond the 32-bit range it is 2147483647.
std::int32_t capped_count(std::int64_t count);

// Live notes of the vault database ("Sql" error on failure).
vantorel_core::Result<std::int64_t> count_live_notes(const vantorel_core::db::Pool& pool);

// The open vault as the page sees it; the import decision comes from the manifest
// (null when it cannot be read).
VaultStatus build_vault_status_from_session(const std::filesystem::path& vault_root,
                                            const std::filesystem::path& workspace_dir, bool has_obsidian,
                                            std::int32_t note_count);

// Opens `vault_path` (canonical, already checked to be a folder) as the one vault:
// workspace, database, repairs, the session swap, then watcher, lock-state sync,
// recent list and, for a vault with notes, the background reconcile.
IpcResult<VaultStatus> open_or_create_session(AppHandle& app, state::AppState& state,
                                              const std::filesystem::path& vault_path, bool has_obsidian);

// Takes the open session out (if any): closes its pool and waits for the connections
// in use, then releases it, which aborts its sync task and stops its watcher. Runs
// under the write lock the caller holds.
void close_session_locked(state::AppState& state);

// Full scan, orphan-embedding removal and the one-time full-text back-fill; every
// failure is logged, never returned.
void reconcile_vault(const vantorel_core::db::Pool& pool, const std::filesystem::path& vault_root);

// Runs reconcile_vault on the runtime and then sends "vault://changed" with four empty
// lists. Nobody waits for it. It starts once the pool has lent no connection for a
// tenth of a second (the opening's first reads go first), 1.5 s after the call at the
// latest, at once when the pool is closed.
void spawn_reconcile(AppHandle& app, const boost::asio::any_io_executor& runtime, vantorel_core::db::Pool pool,
                     std::filesystem::path vault_root);

// Starts the periodic lock-state sync of one vault (a pass at once, then every 30 s);
// "vault://locks-changed" with null after a pass that changed the database.
std::shared_ptr<state::AbortHandle> spawn_state_sync(AppHandle& app, const boost::asio::any_io_executor& runtime,
                                                     std::filesystem::path vault_root, vantorel_core::db::Pool pool);

}  // namespace vantorel_lib::commands
