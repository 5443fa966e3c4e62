// note_purge and note_purge_all: trashed notes deleted for good.
#include <fmt/format.h>

#include "vantorel_core/note_trash.hpp"
#include "vantorel_core/notes.hpp"
#include "vantorel_core/sqlite.hpp"
#include "vantorel_lib/command_helpers.hpp"
#include "vantorel_lib/commands.hpp"

namespace vantorel_lib::commands {

namespace {

namespace fs = std::filesystem;
namespace db = vantorel_core::db;
namespace trash = vantorel_core::note_trash;

// A count of 0 covers both an unknown id and a note that is still live, so the caller can refuse
// both in the same way.
IpcResult<std::int64_t> count_trashed(const db::Pool& pool, std::string_view id) {
  auto counted = db::with_connection(pool, [&](db::Connection& conn) -> vantorel_core::Result<std::int64_t> {
    auto statement = conn.prepare("SELECT COUNT(*) FROM notes WHERE id = ? AND deleted_at IS NOT NULL");
    if (!statement) return vantorel_core::fail(std::move(statement).error());
    statement->bind(1, id);
    auto row = statement->step();
    if (!row) return vantorel_core::fail(std::move(row).error());
    return *row ? statement->int64(0) : 0;
  });
  if (!counted) return ipc_fail(IpcError::from_database_error(counted.error()));
  return *counted;
}

// The values are bound to the question marks of the statement in the order given, and a statement
// without any takes none.
template <class... A>
IpcResult<void> run_statement(const db::Pool& pool, std::string_view sql, const A&... args) {
  auto done = db::with_connection(pool, [&](db::Connection& conn) { return conn.execute(sql, args...); });
  if (!done) return ipc_fail(IpcError::from_database_error(done.error()));
  return {};
}

}  // namespace

// Removes the file, then the satellite data, then the row. The row goes last so that a purge that
// fails halfway leaves the note in the trash, where it can be purged again.
IpcResult<void> note_purge(AppState& state, std::string id) {
  auto handles = session_handles(state);
  if (!handles) return ipc_fail(std::move(handles).error());
  auto trashed = count_trashed(handles->pool, id);
  if (!trashed) return ipc_fail(std::move(trashed).error());
  // This check has to come before anything is removed, so that the id of a live note changes
  // nothing on disk or in the database.
  if (*trashed == 0) {
    return ipc_fail(ipc_error::make_error("NotFound", fmt::format("note {} is not in trash", id), false));
  }
  // A trash file already gone is no failure; a symbolic link there is removed itself.
  if (const auto file = trash::trash_file_path(handles->root, id)) {
    std::error_code ignored;
    fs::remove(*file, ignored);
  }
  if (auto purged = vantorel_core::notes::purge_satellite(handles->pool, id); !purged) {
    return ipc_fail(IpcError::from(purged.error()));
  }
  // The condition on deleted_at is repeated because the note may have been restored since the
  // check. Its row then stays.
  return run_statement(handles->pool, "DELETE FROM notes WHERE id = ? AND deleted_at IS NOT NULL", id);
}

// Follows the same order as the purge of one note, but for the whole trash. An empty trash is no
// error.
IpcResult<void> note_purge_all(AppState& state) {
  auto handles = session_handles(state);
  if (!handles) return ipc_fail(std::move(handles).error());
  // remove_all takes a symbolic link ".trash" away without following it.
  std::error_code ignored;
  // The folder goes as a whole, so files in it that no longer belong to a row are removed as well.
  fs::remove_all(handles->root / trash::kTrashFolderName, ignored);
  // No ids are passed, so this has to run while the rows that mark the trashed notes still exist.
  if (auto purged = vantorel_core::notes::purge_satellite_trashed(handles->pool); !purged) {
    return ipc_fail(IpcError::from(purged.error()));
  }
  return run_statement(handles->pool, "DELETE FROM notes WHERE deleted_at IS NOT NULL");
}

}  // namespace vantorel_lib::commands
