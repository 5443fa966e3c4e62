// Opening a vault: workspace, database and repairs, the session swap, then the
// per-vault background work; and closing the open session.
#include <future>
#include <mutex>
#include <shared_mutex>

#include "vantorel_core/attachments.hpp"
#include "vantorel_core/indexer_chunks.hpp"
#include "vantorel_core/path_text.hpp"
#include "vantorel_core/recent.hpp"
#include "vantorel_core/reindex.hpp"
#include "vantorel_core/sqlite.hpp"
#include "vantorel_core/workspace.hpp"
#include "vantorel_lib/logging.hpp"
#include "vantorel_lib/vault_open.hpp"
#include "vantorel_lib/watcher_bridge.hpp"

namespace vantorel_lib::commands {

namespace {

namespace db = vantorel_core::db;
using vantorel_core::CoreError;

std::shared_ptr<spdlog::logger> log() { return logging::logger("vantorel_lib::commands"); }

IpcError converted(const CoreError& error) { return IpcError::from(error); }

// Repairs of index state left by earlier versions; each only logs its failure.
void repair_index(const db::Pool& pool, const std::filesystem::path& vault_path) {
  if (auto bumped = vantorel_core::indexer::ensure_chunker_version(pool); !bumped) {
    log()->warn("chunker version check failed error={:?}", bumped.error().message());
  } else if (*bumped) {
    log()->info("chunker version bumped: re-chunking all notes");
  }
  if (auto merged = vantorel_core::indexer::normalize_note_paths(pool, vault_path); !merged) {
    log()->warn("note path normalization failed error={:?}", merged.error().message());
  } else if (*merged > 0) {
    log()->info("normalized note paths: removed NFC/NFD duplicates count={}", *merged);
  }
  if (auto gathered = db::refresh_statistics_if_missing(pool); !gathered) {
    log()->warn("planner statistics failed error={:?}", gathered.error().message());
  }
}

std::int64_t live_notes_or_zero(const db::Pool& pool) {
  auto count = count_live_notes(pool);
  return count ? *count : 0;
}

// The recent list with this vault first and as the one to reopen.
vantorel_core::Result<void> record_in_recent_list(const std::filesystem::path& vault_path) {
  auto list = vantorel_core::recent::load();
  vantorel_core::recent::RecentList recent = list ? std::move(*list) : vantorel_core::recent::RecentList{};
  vantorel_core::recent::record_opening(recent, vantorel_core::path_text::display(vault_path));
  return vantorel_core::recent::save(recent);
}

bool is_installed(const state::AppState& state, const std::shared_ptr<state::VaultSession>& session) {
  return state.session == session;
}

}  // namespace

void close_session_locked(state::AppState& state) {
  std::shared_ptr<state::VaultSession> previous = std::move(state.session);
  state.session.reset();
  if (!previous) return;
  previous->pool.close();
  // Tasks may still hold a reference; the watcher and sync task end here regardless.
  if (previous->state_sync) previous->state_sync->abort();
  previous->watcher.reset();
}

IpcResult<VaultStatus> open_or_create_session(AppHandle& app, state::AppState& state,
                                              const std::filesystem::path& vault_path, bool has_obsidian) {
  auto workspace = vantorel_core::workspace::Workspace::resolve(vault_path);
  if (!workspace) return ipc_fail(converted(workspace.error()));
  if (auto made = workspace->create_folders(); !made) return ipc_fail(converted(made.error()));
  if (auto written = workspace->write_manifest(db::now_ms()); !written) return ipc_fail(converted(written.error()));

  auto pool = db::open_pool(*workspace);
  if (!pool) return ipc_fail(converted(pool.error()));
  if (auto migrated = db::migrate(*pool); !migrated) return ipc_fail(converted(migrated.error()));

  // The image-name walk touches only the file system: it runs beside the index repairs.
  auto image_names =
      std::async(std::launch::async, [&vault_path] { return vantorel_core::attachments::scan_image_basenames(vault_path); });
  repair_index(*pool, vault_path);
  const bool empty = live_notes_or_zero(*pool) == 0;

  auto session = std::make_shared<state::VaultSession>(vault_path, workspace->dir, *pool);
  session->has_obsidian = has_obsidian;
  for (auto& [name, rel_path] : image_names.get()) session->image_names->names.emplace(name, rel_path);
  if (empty) reconcile_vault(*pool, vault_path);
  const std::int32_t note_count = capped_count(live_notes_or_zero(*pool));

  {
    std::unique_lock lock(state.lock);
    close_session_locked(state);
    state.session = session;
  }

  auto watcher = watcher_bridge::spawn_vault_watcher(app, state, vault_path, session->recent_writes);
  {
    std::unique_lock lock(state.lock);
    if (is_installed(state, session)) session->watcher = std::move(watcher);
  }
  watcher.reset();  // superseded meanwhile: stopped at once

  if (state.runtime) {
    auto sync = spawn_state_sync(app, state.runtime, vault_path, *pool);
    std::unique_lock lock(state.lock);
    if (is_installed(state, session)) {
      session->state_sync = std::move(sync);
    } else {
      sync->abort();
    }
  }

  if (auto recorded = record_in_recent_list(vault_path); !recorded) {
    // The vault is open and working; only the next start will not reopen it.
    log()->warn("recent list write failed error={:?}", recorded.error().message());
  }

  if (!empty && state.runtime) spawn_reconcile(app, state.runtime, *pool, vault_path);
  return build_vault_status_from_session(vault_path, workspace->dir, has_obsidian, note_count);
}

}  // namespace vantorel_lib::commands
