// The steps the moving commands share: the path guard, live rows at a path, the notes' write
// guards and the image names for re-indexing.
#include <fmt/format.h>

#include "vantorel_core/note_files.hpp"
#include "vantorel_core/note_location.hpp"
#include "vantorel_core/sqlite.hpp"
#include "vantorel_lib/command_helpers.hpp"
#include "vantorel_lib/note_moves.hpp"

namespace vantorel_lib::commands {

namespace {

namespace location = vantorel_core::note_location;

std::string refusal_text(const location::Failure& failure, std::string_view rel) {
  switch (failure.refusal) {
    case location::Refusal::Empty: return "empty path";
    case location::Refusal::Nul:
    case location::Refusal::Control: return fmt::format("path must not contain control characters: {}", rel);
    case location::Refusal::DotDot: return fmt::format("path must not contain '..': {}", rel);
    case location::Refusal::Hidden:
      return fmt::format("path must not name a hidden file or folder (a segment beginning with '.'): {}", rel);
    case location::Refusal::Ambiguous:
      return fmt::format("ambiguous path: {} (several entries have this name in different Unicode spellings)", rel);
    case location::Refusal::Unresolvable:
      return fmt::format("path cannot be resolved: {}: {}", rel, vantorel_core::note_files::os_error_text(failure.code));
    case location::Refusal::Outside: break;
  }
  return fmt::format("path leads outside the vault: {}", rel);
}

}  // namespace

IpcResult<GuardedPath> guard_vault_path(const std::filesystem::path& root, std::string_view rel) {
  auto found = location::locate(root, rel);
  if (!found) return ipc_fail(ipc_error::make_error("InvalidArg", refusal_text(found.error(), rel), false));
  return GuardedPath{std::move(found->joined), std::move(found->real_rel)};
}

IpcError file_step_error(std::string message) { return ipc_error::make_error("Io", std::move(message), true); }

IpcResult<bool> real_folder_or_nothing(const std::filesystem::path& on_disk, std::string_view folder) {
  std::error_code ec;
  const auto status = std::filesystem::symlink_status(on_disk, ec);
  if (!std::filesystem::exists(status)) return false;
  if (std::filesystem::is_directory(status)) return true;
  return ipc_fail(ipc_error::make_error("InvalidArg", fmt::format("not a folder: {}", folder), false));
}

IpcResult<bool> live_row_at(const vantorel_core::db::Pool& pool, std::string_view row_path) {
  namespace db = vantorel_core::db;
  auto found = db::with_connection(pool, [&](db::Connection& conn) -> vantorel_core::Result<bool> {
    auto statement = conn.prepare("SELECT 1 FROM notes WHERE path = ? AND deleted_at IS NULL");
    if (!statement) return vantorel_core::fail(std::move(statement).error());
    statement->bind(1, row_path);
    auto row = statement->step();
    if (!row) return vantorel_core::fail(std::move(row).error());
    return *row;
  });
  if (!found) return ipc_fail(IpcError::from_database_error(found.error()));
  return *found;
}

IpcResult<vantorel_core::NoteWriteGuard> hold_note_guards(const vantorel_core::db::Pool& pool,
                                                          std::span<const std::string> row_paths) {
  auto guard = vantorel_core::NoteWriteGuard::acquire(pool.workspace_dir(), row_paths);
  if (!guard) return ipc_fail(IpcError::from(guard.error()));
  return std::move(*guard);
}

vantorel_core::indexer::ImageNameMap image_names_for_reindex(const state::AppState& state) {
  const auto names = session_image_basenames(state);
  return vantorel_core::indexer::ImageNameMap(names.begin(), names.end());
}

}  // namespace vantorel_lib::commands
