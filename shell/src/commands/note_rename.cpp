// note_rename: a note renamed or moved into another folder, keeping its id.
#include <fmt/format.h>

#include "vantorel_core/indexer.hpp"
#include "vantorel_core/note_files.hpp"
#include "vantorel_core/notes.hpp"
#include "vantorel_core/reindex.hpp"
#include "vantorel_core/sqlite.hpp"
#include "vantorel_lib/command_helpers.hpp"
#include "vantorel_lib/commands.hpp"
#include "vantorel_lib/note_file_steps.hpp"
#include "vantorel_lib/note_moves.hpp"

namespace vantorel_lib::commands {

namespace {

namespace fs = std::filesystem;
namespace db = vantorel_core::db;
using vantorel_core::note_files::os_error_text;

// Renames a note by moving its file first and its database row second, with conflicts looked for
// before either changes. note_rename resolves both paths, holds the write guards of both until it
// returns, and checks that the target is free on disk and among the live rows. After the file has
// moved, the row is updated by id, then re-indexed and rechunked under the new path. This Conflict
// error serves both checks and also the rename itself, should it find the target taken.
IpcError exists_error(std::string_view path) {
  return ipc_error::make_error("Conflict", fmt::format("'{}' already exists", path), false);
}

// symlink_status looks at the entry itself, so a link whose target is gone still counts as taken;
// following it would report the name as free.
bool entry_exists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

}  // namespace

IpcResult<std::string> note_rename(AppState& state, std::string id, std::string new_relative_path) {
  auto handles = session_handles(state);
  if (!handles) return ipc_fail(std::move(handles).error());
  const db::Pool& pool = handles->pool;
  const fs::path& root = handles->root;
  auto note = vantorel_core::notes::path_of(pool, id);
  if (!note) return ipc_fail(IpcError::from(note.error()));
  if (!*note) return ipc_fail(ipc_error::make_error("NotFound", fmt::format("note {} not found", id), false));
  const std::string current = (*note)->path;

  const std::string requested = normalize_md_path(new_relative_path);
  if (auto fits = validate_path_length(requested); !fits) return ipc_fail(std::move(fits).error());
  // Must come before the target checks: an unchanged path would find the note's own file there and
  // answer Conflict.
  if (requested == current) return current;

  auto source = guard_vault_path(root, current);
  if (!source) return ipc_fail(std::move(source).error());
  auto target = guard_vault_path(root, requested);
  if (!target) return ipc_fail(std::move(target).error());
  // Through a symbolic link to another folder of the vault the note lands there: its
  // row takes the place it really has.
  const std::string& new_path = target->row_path;
  // note_write holds a guard on the same kind of path, so with the old path held too, a save
  // cannot write to the old place while the note moves.
  const std::string both[] = {source->row_path, new_path};
  auto guard = hold_note_guards(pool, both);
  if (!guard) return ipc_fail(std::move(guard).error());

  // Both before anything moves: a live row at the target (its file gone) would refuse
  // this note's row after the file had moved.
  if (entry_exists(target->on_disk)) return ipc_fail(exists_error(new_path));
  auto held = live_row_at(pool, new_path);
  if (!held) return ipc_fail(std::move(held).error());
  if (*held) return ipc_fail(exists_error(new_path));

  const fs::path parent = target->on_disk.parent_path();
  std::error_code ec;
  // Creates all missing levels, x and x/y for a target of x/y/b.md; folders that already exist are
  // no error.
  fs::create_directories(parent, ec);
  if (ec) return ipc_fail(file_step_error(fmt::format("mkdir {}: {}", parent.string(), os_error_text(ec))));
  // Another program may create the target after the check above, since it takes no guard. The
  // rename then refuses to replace it, and that case is answered as a Conflict rather than an Io
  // error.
  if (const auto error = vantorel_core::note_files::rename_no_replace(source->on_disk, target->on_disk)) {
    if (error == std::errc::file_exists) return ipc_fail(exists_error(new_path));
    return ipc_fail(file_step_error("rename: " + os_error_text(error)));
  }
  // The move touches two paths, and both are marked so that the watcher can drop its echo of each.
  mark_path_written(state, current);
  mark_path_written(state, new_path);

  const std::string title = vantorel_core::indexer::derive_title_from_path(new_path);
  // Comes before the re-index, which is given only a path: the row must already carry the new one
  // for both to mean the same note. Updating by id is what keeps the id.
  auto moved = db::with_connection(pool, [&](db::Connection& conn) {
    return conn.execute("UPDATE notes SET path = ?, title = ?, updated_at = ? WHERE id = ?", new_path, title,
                        db::now_ms(), id);
  });
  if (!moved) return ipc_fail(IpcError::from_database_error(moved.error()));
  // A failed re-index fails the command, whereas note_write logs it and answers success. By this
  // point the file and its row have already moved.
  if (auto indexed = vantorel_core::indexer::reindex_note(pool, root, new_path, image_map_for_reindex(state));
      !indexed) {
    return ipc_fail(IpcError::from(indexed.error()));
  }
  if (auto rechunked = vantorel_core::indexer::rechunk_note(pool, root, new_path); !rechunked) {
    return ipc_fail(IpcError::from(rechunked.error()));
  }
  // May differ from the path asked for: if the folder link points to the folder real, a request
  // for link/b.md returns real/b.md.
  return new_path;
}

}  // namespace vantorel_lib::commands
