// folder_create and folder_delete.
#include <fmt/format.h>

#include "vantorel_core/note_files.hpp"
#include "vantorel_core/note_folders.hpp"
#include "vantorel_core/note_trash.hpp"
#include "vantorel_lib/command_helpers.hpp"
#include "vantorel_lib/commands.hpp"
#include "vantorel_lib/note_moves.hpp"

namespace vantorel_lib::commands {

namespace fs = std::filesystem;
using vantorel_core::note_files::os_error_text;

IpcResult<void> folder_create(AppState& state, std::string relative_path) {
  auto handles = session_handles(state);
  if (!handles) return ipc_fail(std::move(handles).error());
  auto folder = folder_argument(relative_path);
  if (!folder) return ipc_fail(std::move(folder).error());
  if (auto fits = validate_path_length(*folder); !fits) return ipc_fail(std::move(fits).error());
  auto place = guard_vault_path(handles->root, *folder);
  if (!place) return ipc_fail(std::move(place).error());
  std::error_code ec;
  fs::create_directories(place->on_disk, ec);
  if (ec) return ipc_fail(file_step_error(fmt::format("mkdir {}: {}", place->on_disk.string(), os_error_text(ec))));
  return {};
}

IpcResult<void> folder_delete(AppState& state, std::string relative_path) {
  auto handles = session_handles(state);
  if (!handles) return ipc_fail(std::move(handles).error());
  auto folder = folder_argument(relative_path);
  if (!folder) return ipc_fail(std::move(folder).error());
  auto place = guard_vault_path(handles->root, *folder);
  if (!place) return ipc_fail(std::move(place).error());
  auto present = real_folder_or_nothing(place->on_disk, *folder);
  if (!present) return ipc_fail(std::move(present).error());

  // No note inside is written, created or moved from here on: the notes listed next are
  // all there is, and nothing new is swept into the trash as a loose file.
  auto guard = hold_folder_guard(handles->pool, place->row_path);
  if (!guard) return ipc_fail(std::move(guard).error());
  auto notes = vantorel_core::note_folders::notes_below(handles->pool, *folder);
  if (!notes) return ipc_fail(IpcError::from_database_error(notes.error()));
  for (const auto& note : *notes) {
    if (auto trashed = move_note_to_trash_in_guarded_folder(state, handles->root, handles->pool, note.id, note.path);
        !trashed) {
      return ipc_fail(std::move(trashed).error());
    }
  }
  if (!*present) return {};
  // What is left was never a note; it goes into the trash too rather than away for good.
  auto cleared = vantorel_core::note_trash::clear_folder_remains(handles->root, *folder, place->on_disk);
  if (cleared) return {};
  if (cleared.error().trash) {
    return ipc_fail(file_step_error("mkdir .trash: " + vantorel_core::note_trash::describe(*cleared.error().trash)));
  }
  return ipc_fail(
      file_step_error(fmt::format("rmdir {}: {}", place->on_disk.string(), os_error_text(cleared.error().code))));
}

}  // namespace vantorel_lib::commands
