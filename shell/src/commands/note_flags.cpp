// Stars and locks: the star flag of a note, the lock marks of notes and folders (kept in
// the database and in the vault's shared state file), and the list of direct locks.
#include <mutex>

#include "vantorel_core/lock.hpp"
#include "vantorel_core/notes.hpp"
#include "vantorel_core/state_sync.hpp"
#include "vantorel_lib/command_helpers.hpp"
#include "vantorel_lib/commands.hpp"
#include "vantorel_lib/logging.hpp"
#include "vantorel_lib/note_file_steps.hpp"
#include "vantorel_storage/path.hpp"
#include "vantorel_storage/unicode.hpp"

namespace vantorel_lib::commands {

namespace {

namespace db = vantorel_core::db;
namespace lock = vantorel_core::lock;
namespace state_sync = vantorel_core::state_sync;

// The database already holds the change; a state file that cannot be written only
// delays the lock's travel to other copies of the vault.
void record_in_state_file(const std::filesystem::path& root, std::string_view path, bool value, bool is_folder) {
  auto recorded = state_sync::record_change(root, path, value, is_folder, db::now_ms());
  if (recorded) return;
  logging::logger("vantorel_lib::commands")
      ->warn("state_sync: record_change failed error={:?} path={:?}", recorded.error().message(), path);
}

}  // namespace

IpcResult<void> note_set_starred(AppState& state, std::string id, bool value) {
  auto handles = session_handles(state);
  if (!handles) return ipc_fail(std::move(handles).error());
  auto updated = db::with_connection(handles->pool, [&](db::Connection& conn) {
    return conn.execute("UPDATE notes SET starred = ? WHERE id = ?", value ? 1 : 0, id);
  });
  if (!updated) return ipc_fail(IpcError::from_database_error(updated.error()));
  return {};
}

IpcResult<void> note_set_locked(AppState& state, std::string id, bool value) {
  auto handles = session_handles(state);
  if (!handles) return ipc_fail(std::move(handles).error());
  // Row and file change together as far as a sync pass is concerned: one that ran in
  // between would read the old file entry, find it newer than the row, and undo the lock.
  const auto vault_mutex = state_sync::vault_mutex(handles->root);
  std::lock_guard guard(*vault_mutex);
  if (auto updated = lock::set_note_locked(handles->pool, id, value); !updated) {
    return ipc_fail(IpcError::from(updated.error()));
  }
  auto note = vantorel_core::notes::path_of(handles->pool, id);
  if (!note) return ipc_fail(IpcError::from(note.error()));
  if (!*note) return {};  // trashed or unknown: nothing was locked, nothing to record
  record_in_state_file(handles->root, (*note)->path, value, false);
  return {};
}

IpcResult<void> folder_set_locked(AppState& state, std::string path, bool value) {
  auto handles = session_handles(state);
  if (!handles) return ipc_fail(std::move(handles).error());
  // The state file keeps the folder as the user gave it; the database key is its NFC
  // form, as every stored path is.
  if (auto clean = refuse_control_characters(path); !clean) return ipc_fail(std::move(clean).error());
  const std::string_view given = trimmed_folder(path);
  if (given.empty()) return {};  // the vault itself is no folder to lock
  const auto vault_mutex = state_sync::vault_mutex(handles->root);
  std::lock_guard guard(*vault_mutex);
  if (auto changed = lock::set_folder_locked(handles->pool, vantorel_storage::path::to_nfc(given), value); !changed) {
    return ipc_fail(IpcError::from(changed.error()));
  }
  record_in_state_file(handles->root, given, value, true);
  return {};
}

IpcResult<VaultLocks> vault_locks(AppState& state) {
  auto handles = session_handles(state);
  if (!handles) return ipc_fail(std::move(handles).error());
  auto listing = lock::lock_listing(handles->pool);
  if (!listing) return ipc_fail(IpcError::from(listing.error()));
  return VaultLocks{std::move(listing->note_ids), std::move(listing->folders)};
}

}  // namespace vantorel_lib::commands
