// The steps the moving commands share: the path guard, live rows at a path, the notes' write
// guards and the move into the trash.
#include <fmt/format.h>

#include "vantorel_core/note_files.hpp"
#include "vantorel_core/notes_lookup.hpp"
#include "vantorel_lib/command_helpers.hpp"
#include "vantorel_lib/note_file_steps.hpp"
#include "vantorel_lib/note_moves.hpp"

namespace vantorel_lib::commands {

// Gives the moving commands their shared checks and locks, with core failures already turned into
// IpcError. A vault-relative path first becomes a GuardedPath: on_disk is the joined path that
// file steps use, row_path the real place inside the vault that rows and write guards go by. The
// two differ when a folder on the way is a link. note_rename then takes the guards, and only under
// them looks for a live row. No state is kept here; a guard belongs to the caller.
IpcResult<GuardedPath> guard_vault_path(const std::filesystem::path& root, std::string_view rel) {
  auto found = guarded_location(root, rel);
  if (!found) return ipc_fail(std::move(found).error());
  return GuardedPath{std::move(found->joined), std::move(found->real_rel)};
}

IpcError file_step_error(std::string message) { return ipc_error::make_error("Io", std::move(message), true); }

// False means nothing is there, true a real folder. symlink_status does not follow links, so a
// link to a folder is refused like a plain file.
IpcResult<bool> real_folder_or_nothing(const std::filesystem::path& on_disk, std::string_view folder) {
  std::error_code ec;
  const auto status = std::filesystem::symlink_status(on_disk, ec);
  if (!std::filesystem::exists(status)) return false;
  if (std::filesystem::is_directory(status)) return true;
  return ipc_fail(ipc_error::make_error("InvalidArg", fmt::format("not a folder: {}", folder), false));
}

// A failed lookup stays an error, so it cannot be mistaken for a free path.
IpcResult<bool> live_row_at(const vantorel_core::db::Pool& pool, std::string_view row_path) {
  auto found = vantorel_core::notes::live_id_at_path(pool, row_path);
  if (!found) return ipc_fail(IpcError::from_database_error(found.error()));
  return found->has_value();
}

// The caller must keep the returned guard in a variable for as long as the paths need to stay
// held.
IpcResult<vantorel_core::NoteWriteGuard> hold_note_guards(const vantorel_core::db::Pool& pool,
                                                          std::span<const std::string> row_paths) {
  auto guard = vantorel_core::NoteWriteGuard::acquire(pool.workspace_dir(), row_paths);
  if (!guard) return ipc_fail(IpcError::from(guard.error()));
  return std::move(*guard);
}

IpcResult<vantorel_core::NoteWriteGuard> hold_folder_guard(const vantorel_core::db::Pool& pool,
                                                           const std::string& row_path) {
  // The empty first list means no note paths; the folder goes in the second, as a one-element view
  // of row_path without a copy.
  auto guard = vantorel_core::NoteWriteGuard::acquire(pool.workspace_dir(), {}, std::span<const std::string>(&row_path, 1));
  if (!guard) return ipc_fail(IpcError::from(guard.error()));
  return std::move(*guard);
}

}  // namespace vantorel_lib::commands
