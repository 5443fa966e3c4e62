// folder_rename: a folder renamed or moved with everything in it, its notes re-pointed.
#include <fmt/format.h>

#include "vantorel_core/indexer.hpp"
#include "vantorel_core/note_files.hpp"
#include "vantorel_core/note_folders.hpp"
#include "vantorel_core/reindex.hpp"
#include "vantorel_core/sqlite.hpp"
#include "vantorel_lib/command_helpers.hpp"
#include "vantorel_lib/commands.hpp"
#include "vantorel_lib/note_file_steps.hpp"
#include "vantorel_lib/note_moves.hpp"

namespace vantorel_lib::commands {

namespace fs = std::filesystem;
namespace db = vantorel_core::db;
using vantorel_core::note_files::os_error_text;

IpcResult<void> folder_rename(AppState& state, std::string old_path, std::string new_path) {
  auto handles = session_handles(state);
  if (!handles) return ipc_fail(std::move(handles).error());
  const db::Pool& pool = handles->pool;
  auto old_folder = folder_argument(old_path);
  if (!old_folder) return ipc_fail(std::move(old_folder).error());
  auto new_folder = folder_argument(new_path);
  if (!new_folder) return ipc_fail(std::move(new_folder).error());
  if (auto fits = validate_path_length(*new_folder); !fits) return ipc_fail(std::move(fits).error());
  auto source = guard_vault_path(handles->root, *old_folder);
  if (!source) return ipc_fail(std::move(source).error());
  auto target = guard_vault_path(handles->root, *new_folder);
  if (!target) return ipc_fail(std::move(target).error());
  if (auto present = real_folder_or_nothing(source->on_disk, *old_folder); !present) {
    return ipc_fail(std::move(present).error());
  }

  auto notes = vantorel_core::note_folders::notes_below(pool, *old_folder);
  if (!notes) return ipc_fail(IpcError::from_database_error(notes.error()));
  // Through a symbolic link to another folder of the vault the notes land there.
  const std::string& moved_to = target->row_path;
  // Live rows under the target (their files gone) would refuse the notes' rows after
  // the folder had moved: refused before anything moves.
  auto occupied = vantorel_core::note_folders::notes_below(pool, moved_to);
  if (!occupied) return ipc_fail(IpcError::from_database_error(occupied.error()));
  if (!occupied->empty()) {
    return ipc_fail(ipc_error::make_error("Conflict", fmt::format("'{}' already exists", moved_to), false));
  }
  std::vector<std::string> new_paths;
  std::vector<std::string> guarded;
  for (const auto& note : *notes) {
    new_paths.push_back(moved_to + "/" + note.path.substr(old_folder->size() + 1));
    guarded.push_back(note.path);
    guarded.push_back(new_paths.back());
  }
  auto guard = hold_note_guards(pool, guarded);
  if (!guard) return ipc_fail(std::move(guard).error());

  const fs::path parent = target->on_disk.parent_path();
  std::error_code ec;
  fs::create_directories(parent, ec);
  if (ec) return ipc_fail(file_step_error(fmt::format("mkdir {}: {}", parent.string(), os_error_text(ec))));
  fs::rename(source->on_disk, target->on_disk, ec);
  if (ec) return ipc_fail(file_step_error("rename: " + os_error_text(ec)));

  const auto images = image_map_for_reindex(state);
  for (std::size_t i = 0; i < notes->size(); ++i) {
    auto moved = db::with_connection(pool, [&](db::Connection& conn) {
      return conn.execute("UPDATE notes SET path = ? WHERE id = ?", new_paths[i], (*notes)[i].id);
    });
    if (!moved) return ipc_fail(IpcError::from_database_error(moved.error()));
    // A note that cannot be indexed keeps its row at the new path; the others go on.
    (void)vantorel_core::indexer::reindex_note(pool, handles->root, new_paths[i], images);
  }
  if (auto resolved = vantorel_core::indexer::resolve_link_targets(pool); !resolved) {
    return ipc_fail(IpcError::from(resolved.error()));
  }
  return {};
}

}  // namespace vantorel_lib::commands
