// note_delete and the move of one note into the trash that folder_delete shares.
#include <fmt/format.h>

#include "vantorel_core/note_files.hpp"
#include "vantorel_core/note_trash.hpp"
#include "vantorel_core/notes.hpp"
#include "vantorel_core/sqlite.hpp"
#include "vantorel_lib/command_helpers.hpp"
#include "vantorel_lib/commands.hpp"
#include "vantorel_lib/note_moves.hpp"

namespace vantorel_lib::commands {

namespace fs = std::filesystem;
namespace trash = vantorel_core::note_trash;

namespace {

// The move of a note whose guard (or its folder's) the caller holds.
IpcResult<void> trash_guarded(const state::AppState& state, const fs::path& root, const vantorel_core::db::Pool& pool,
                              std::string_view id, std::string_view path, const GuardedPath& place) {
  std::error_code ec;
  // A file that is already gone does not stop the deletion: the move is skipped and the row is
  // still retired. Otherwise a note whose file was removed by hand could not be deleted.
  if (fs::exists(fs::status(place.on_disk, ec))) {
    // The file goes first and the row after it, so a failure to make the folder or to move the
    // file returns while the note is still live in the database.
    auto folder = trash::ensure_trash_folder(root);
    if (!folder) return ipc_fail(file_step_error("mkdir .trash: " + trash::describe(folder.error())));
    // The name in the trash comes from the id and not from the file name, so two notes called
    // "plan.md" do not collide. A file already stored under the same id is replaced.
    if (auto error = vantorel_core::note_files::rename_replace(place.on_disk, *folder / trash::trash_file_name(id))) {
      return ipc_fail(file_step_error(fmt::format("move to trash {}: {}", place.on_disk.string(),
                                                  vantorel_core::note_files::os_error_text(error))));
    }
  }
  mark_path_written(state, path);
  // The current time in milliseconds is passed as the moment of deletion.
  if (auto retired = trash::retire_note(pool, id, vantorel_core::db::now_ms()); !retired) {
    return ipc_fail(IpcError::from_database_error(retired.error()));
  }
  return {};
}

}  // namespace

// For a single note: it resolves the path, takes the note's guard and holds it until the file and
// the row have both been dealt with.
IpcResult<void> move_note_to_trash(const state::AppState& state, const fs::path& root,
                                   const vantorel_core::db::Pool& pool, std::string_view id, std::string_view path) {
  auto place = guard_vault_path(root, path);
  if (!place) return ipc_fail(std::move(place).error());
  // The guard is taken on the path as resolved and not on the text passed in. The span covers just
  // this one path.
  auto guard = hold_note_guards(pool, std::span<const std::string>(&place->row_path, 1));
  if (!guard) return ipc_fail(std::move(guard).error());
  return trash_guarded(state, root, pool, id, path, *place);
}

// For a caller that already holds the guard of the folder around the note. It takes none itself,
// so calling it without that guard leaves the move unprotected against other writers.
IpcResult<void> move_note_to_trash_in_guarded_folder(const state::AppState& state, const fs::path& root,
                                                     const vantorel_core::db::Pool& pool, std::string_view id,
                                                     std::string_view path) {
  auto place = guard_vault_path(root, path);
  if (!place) return ipc_fail(std::move(place).error());
  return trash_guarded(state, root, pool, id, path, *place);
}

// Only the id comes from the caller. The path is looked up in the database, so the file moved is
// the one that the note's row names.
IpcResult<void> note_delete(AppState& state, std::string id) {
  auto handles = session_handles(state);
  if (!handles) return ipc_fail(std::move(handles).error());
  auto note = vantorel_core::notes::path_of(handles->pool, id);
  if (!note) return ipc_fail(IpcError::from(note.error()));
  // The result has two layers: an error above means the query failed, while an empty value here
  // means that no path was found for the id.
  if (!*note) return ipc_fail(ipc_error::make_error("NotFound", fmt::format("note {} not found", id), false));
  return move_note_to_trash(state, handles->root, handles->pool, id, (*note)->path);
}

}  // namespace vantorel_lib::commands
