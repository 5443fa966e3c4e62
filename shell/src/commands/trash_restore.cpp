// note_restore: a trashed note back at its place, or at a free variant of it.
#include <fmt/format.h>

#include "vantorel_core/index_lock.hpp"
#include "vantorel_core/indexer.hpp"
#include "vantorel_core/note_files.hpp"
#include "vantorel_core/note_trash.hpp"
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
namespace indexer = vantorel_core::indexer;
using vantorel_core::note_files::os_error_text;

// Names that another writer takes between the choice and the move are skipped; this
// many in a row ends the restore.
constexpr int kMoveAttempts = 16;

IpcResult<std::optional<std::string>> trashed_path_of(const db::Pool& pool, std::string_view id) {
  auto found = db::with_connection(pool, [&](db::Connection& conn) -> vantorel_core::Result<std::optional<std::string>> {
    auto statement = conn.prepare("SELECT path FROM notes WHERE id = ? AND deleted_at IS NOT NULL");
    if (!statement) return vantorel_core::fail(std::move(statement).error());
    statement->bind(1, id);
    auto row = statement->step();
    if (!row) return vantorel_core::fail(std::move(row).error());
    if (!*row) return std::optional<std::string>();
    return std::optional<std::string>(statement->text(0));
  });
  if (!found) return ipc_fail(IpcError::from_database_error(found.error()));
  return std::move(*found);
}

// The first of the stored path and its numbered variants that is free on disk and that
// no live note row holds, so that the row can take it once the file is there.
IpcResult<std::string> free_target(const fs::path& root, const db::Pool& pool, std::string_view stored) {
  std::optional<IpcError> failure;
  auto target = ensure_unique_path(root, stored, [&](std::string_view candidate) {
    if (failure) return true;
    auto held = live_row_at(pool, candidate);
    if (!held) failure = std::move(held).error();
    return !held || *held;
  });
  if (failure) return ipc_fail(std::move(*failure));
  return target;
}

// Where the file went, with the note's write guard, which the caller holds until the
// row is back.
struct Placed {
  GuardedPath target;
  vantorel_core::NoteWriteGuard guard;
};

// Moves the trash file to a free target without replacing anything.
IpcResult<Placed> move_out_of_trash(const fs::path& root, const db::Pool& pool, std::string_view stored,
                                    const fs::path& trash_file) {
  for (int attempt = 0; attempt < kMoveAttempts; ++attempt) {
    auto chosen = free_target(root, pool, stored);
    if (!chosen) return ipc_fail(std::move(chosen).error());
    auto target = guard_vault_path(root, *chosen);
    if (!target) return ipc_fail(std::move(target).error());
    auto guard = hold_note_guards(pool, std::span<const std::string>(&target->row_path, 1));
    if (!guard) return ipc_fail(std::move(guard).error());
    const fs::path parent = target->on_disk.parent_path();
    std::error_code ec;
    fs::create_directories(parent, ec);
    if (ec) return ipc_fail(file_step_error(fmt::format("mkdir {}: {}", parent.string(), os_error_text(ec))));
    const std::error_code moved = vantorel_core::note_files::rename_no_replace(trash_file, target->on_disk);
    if (!moved) return Placed{std::move(*target), std::move(*guard)};
    if (moved != std::errc::file_exists) {
      return ipc_fail(file_step_error(fmt::format("restore {}: {}", target->on_disk.string(), os_error_text(moved))));
    }
  }
  return ipc_fail(ipc_error::make_error(
      "Conflict", fmt::format("no free name to restore {}: other files kept taking them", stored), false));
}

// The links and tags that the move to the trash deleted, written again from the file,
// and the links around the note resolved.
vantorel_core::Result<void> rebuild_relations(const db::Pool& pool, const fs::path& root, std::string_view id,
                                              const GuardedPath& target) {
  auto lock = vantorel_core::IndexLock::acquire(root);
  if (!lock) return vantorel_core::fail(std::move(lock).error());
  auto text = indexer::read_note_text(target.on_disk);
  if (!text) return vantorel_core::fail(std::move(text).error());
  const auto parsed = vantorel_core::parser::parse(*text);
  if (auto done = indexer::insert_links_and_tags(pool, id, parsed); !done) return done;
  return indexer::resolve_link_targets_for_note(pool, id, target.row_path);
}

}  // namespace

IpcResult<void> note_restore(AppState& state, std::string id) {
  auto handles = session_handles(state);
  if (!handles) return ipc_fail(std::move(handles).error());
  const db::Pool& pool = handles->pool;
  auto stored = trashed_path_of(pool, id);
  if (!stored) return ipc_fail(std::move(stored).error());
  if (!*stored) return ipc_fail(ipc_error::make_error("NotFound", fmt::format("trashed note {} not found", id), false));

  const auto trash_file = vantorel_core::note_trash::trash_file_path(handles->root, id);
  std::error_code ec;
  if (!trash_file || !fs::exists(fs::symlink_status(*trash_file, ec))) {
    return ipc_fail(ipc_error::make_error("NotFound", "trashed file is missing", false));
  }
  auto placed = move_out_of_trash(handles->root, pool, **stored, *trash_file);
  if (!placed) return ipc_fail(std::move(placed).error());
  const std::string& target = placed->target.row_path;
  mark_path_written(state, target);

  auto revived = db::with_connection(pool, [&](db::Connection& conn) {
    return conn.execute("UPDATE notes SET deleted_at = NULL, path = ? WHERE id = ?", target, id);
  });
  if (!revived) return ipc_fail(IpcError::from_database_error(revived.error()));
  if (auto indexed = indexer::reindex_note(pool, handles->root, target, image_map_for_reindex(state)); !indexed) {
    return ipc_fail(IpcError::from(indexed.error()));
  }
  if (auto rebuilt = rebuild_relations(pool, handles->root, id, placed->target); !rebuilt) {
    return ipc_fail(IpcError::from(rebuilt.error()));
  }
  return {};
}

}  // namespace vantorel_lib::commands
