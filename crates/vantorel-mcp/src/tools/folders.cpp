// The folder tools: creating, renaming and deleting folders under the write and lock checks
#include <fmt/format.h>

#include "tools/note_writes.hpp"
#include "tools/write_path.hpp"
#include "vantorel_core/note_folders.hpp"
#include "vantorel_core/note_trash.hpp"
#include "vantorel_mcp/note_records.hpp"

namespace vantorel_mcp::server {

namespace {

namespace fs = std::filesystem;
using vantorel_core::note_folders::FolderNote;
using vantorel_core::note_folders::notes_below;

// The write guards of every note of the folder, taken together.
McpResult<vantorel_core::NoteWriteGuard> guard_folder_notes(const VaultMcpState& state,
                                                            const std::vector<FolderNote>& notes) {
  // The paths are gathered first so that guard_notes gets them in one call and gives back one
  // guard for the whole set. A folder without notes passes an empty list.
  std::vector<std::string> paths;
  paths.reserve(notes.size());
  for (const auto& note : notes) paths.push_back(note.path);
  return guard_notes(state, paths);
}

// Locks the folder itself rather than a list of notes: the note list is left empty and the span
// covers just this one string. The caller has to keep the result alive for as long as the folder
// must stay unchanged.
McpResult<vantorel_core::NoteWriteGuard> guard_folder(const VaultMcpState& state, const std::string& folder) {
  auto guard = vantorel_core::NoteWriteGuard::acquire(state.pool.workspace_dir(), {},
                                                      std::span<const std::string>(&folder, 1));
  if (!guard) return mcp_fail(McpError::internal_error("note lock: " + guard.error().message()));
  return std::move(*guard);
}

// Shared by delete_folder and rename_folder for a path of which lookup_form leaves nothing. Both
// test for it before locating anything on disk.
McpError empty_folder_error() { return McpError::invalid_params("empty folder path"); }

McpResult<void> ensure_folder_reached_unlocked(const VaultMcpState& state, const std::string& folder,
                                               const VaultLocation& location) {
  // The folder is checked under the name it was asked for first, then under its real one. If "a"
  // is a link to "b", both "a" and "b" have to be unlocked; without a link the second check is
  // skipped.
  if (auto unlocked = ensure_folder_tree_unlocked(state, folder); !unlocked) return unlocked;
  // Through a symbolic link the tree really touched is another one.
  if (!location.real_rel.empty() && location.real_rel != folder) {
    return ensure_folder_tree_unlocked(state, location.real_rel);
  }
  return {};
}

// Follows symbolic links, so a link to a directory counts as a folder. A missing path or a failed
// lookup gives false instead of throwing.
bool is_folder(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

// Looks at the entry itself without following a link. A link whose target is gone still counts as
// existing, where a plain exists on the path would report the name as free.
bool entry_exists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

// Removes what is left of a deleted folder once its notes are in the trash; files that
// were never notes move into ".trash" instead of being destroyed.
McpResult<void> remove_remains(const VaultMcpState& state, const std::string& folder, const fs::path& path) {
  auto cleared = vantorel_core::note_trash::clear_folder_remains(state.vault_root, folder, path);
  if (cleared) return {};
  // Clearing can fail in two ways: with the trash folder, which has its own error text, or while
  // removing the folder, which is reported with the system's error code.
  if (cleared.error().trash) return mcp_fail(trash_folder_error(*cleared.error().trash));
  return mcp_fail(
      McpError::internal_error(fmt::format("rmdir {}: {}", folder, files::os_error_text(cleared.error().code))));
}

}  // namespace

McpResult<CallToolResult> VaultMcp::create_folder(FolderArg args) const {
  const VaultMcpState& vault = state();
  // The lock check comes first, so a locked path gets the lock error before anything is looked up
  // or created on disk.
  if (auto unlocked = ensure_path_unlocked(vault, args.path); !unlocked) return mcp_fail(std::move(unlocked).error());
  auto location = locate_in_vault(vault.vault_root, args.path);
  if (!location) return mcp_fail(std::move(location).error());
  std::error_code ec;
  // Creates missing parents too, and succeeds when the folder is already there. The error_code
  // form keeps a failure from being thrown past the handler.
  fs::create_directories(location->joined, ec);
  if (ec) {
    return mcp_fail(McpError::internal_error(fmt::format("mkdir {}: {}", args.path, files::os_error_text(ec))));
  }
  Json out = Json::object();
  out["ok"] = true;
  out["path"] = args.path;
  return ok_json(out);
}

McpResult<CallToolResult> VaultMcp::delete_folder(FolderArg args) const {
  const VaultMcpState& vault = state();
  if (auto unlocked = ensure_path_unlocked(vault, args.path); !unlocked) return mcp_fail(std::move(unlocked).error());
  const std::string folder = lookup_form(args.path);
  if (folder.empty()) return mcp_fail(empty_folder_error());
  auto location = locate_in_vault(vault.vault_root, folder);
  if (!location) return mcp_fail(std::move(location).error());
  // The earlier check took the path as it was sent. This one takes its looked-up form and, through
  // a link, the folder really reached, so it needs the location found just above.
  if (auto unlocked = ensure_folder_reached_unlocked(vault, folder, *location); !unlocked) {
    return mcp_fail(std::move(unlocked).error());
  }
  if (!is_folder(location->joined)) return mcp_fail(McpError::invalid_params("not a folder: " + folder));

  // While the folder's guard is held no note inside it is written, created or moved:
  // the notes listed next are all there is.
  const std::string& guarded_folder = location->real_rel.empty() ? folder : location->real_rel;
  // The guard lives in a local until the function returns, so it also covers the moves to the
  // trash, the clearing and the sync. Through a link from "a" to "b" it is taken on "b".
  auto guard = guard_folder(vault, guarded_folder);
  if (!guard) return mcp_fail(std::move(guard).error());
  auto notes = notes_below(vault.pool, folder);
  if (!notes) return mcp_fail(McpError::internal_error("db: " + db_error_text(notes.error())));
  // The trash folder is prepared here only when there are notes to put in it.
  if (!notes->empty()) {
    auto trash = ensure_trash_folder(vault);
    if (!trash) return mcp_fail(std::move(trash).error());
    for (const auto& note : *notes) {
      auto file = safe_join(vault.vault_root, note.path);
      if (!file) return mcp_fail(std::move(file).error());
      std::error_code ec;
      // A note can still be listed after its file has gone. It is skipped here but stays in the
      // list, so it is reported as deleted below.
      if (!fs::exists(fs::status(*file, ec))) continue;
      // Files are named by note id in the trash, since names from different subfolders would
      // collide: "x/a.md" and "x/y/a.md" would both become "a.md".
      if (auto error = files::rename_replace(*file, *trash / (note.id + ".md"))) {
        return mcp_fail(
            McpError::internal_error(fmt::format("move to trash {}: {}", note.path, files::os_error_text(error))));
      }
    }
  }
  // Has to follow the loop, because whatever is still in the folder by now is treated as remains
  // and not as a note.
  if (auto removed = remove_remains(vault, folder, location->joined); !removed) {
    return mcp_fail(std::move(removed).error());
  }

  VaultChanges batch;
  // Takes every listed note, with or without a file. With three notes listed and one file missing,
  // two files are moved but three paths are synced and counted in `deleted_notes`.
  for (const auto& note : *notes) batch.deleted.push_back(note.path);
  if (auto synced = sync_after_write(vault, batch); !synced) return mcp_fail(std::move(synced).error());
  Json out = Json::object();
  out["ok"] = true;
  out["path"] = folder;
  out["deleted_notes"] = notes->size();
  return ok_json(out);
}

McpResult<CallToolResult> VaultMcp::rename_folder(RenameArgs args) const {
  const VaultMcpState& vault = state();
  if (auto unlocked = ensure_path_unlocked(vault, args.path); !unlocked) return mcp_fail(std::move(unlocked).error());
  // Both ends are checked, so a rename can neither take a folder out of a locked path nor put one
  // into it.
  if (auto unlocked = ensure_path_unlocked(vault, args.new_path); !unlocked) {
    return mcp_fail(std::move(unlocked).error());
  }
  const std::string old_folder = lookup_form(args.path);
  const std::string new_folder = lookup_form(args.new_path);
  if (old_folder.empty() || new_folder.empty()) return mcp_fail(empty_folder_error());
  auto source = locate_in_vault(vault.vault_root, old_folder);
  if (!source) return mcp_fail(std::move(source).error());
  if (auto unlocked = ensure_folder_reached_unlocked(vault, old_folder, *source); !unlocked) {
    return mcp_fail(std::move(unlocked).error());
  }
  auto destination = locate_in_vault(vault.vault_root, new_folder);
  if (!destination) return mcp_fail(std::move(destination).error());

  if (!is_folder(source->joined)) return mcp_fail(McpError::invalid_params("not a folder: " + old_folder));
  const auto exists_error = [&] { return McpError::invalid_params("already exists: " + new_folder); };
  // Tested before any parent folder is created, so a refused rename leaves no new directories
  // behind.
  if (entry_exists(destination->joined)) return mcp_fail(exists_error());

  // Listed before the move, because the notes are looked up under the old folder and their old
  // paths are needed for the sync.
  auto notes = notes_below(vault.pool, old_folder);
  if (!notes) return mcp_fail(McpError::internal_error("db: " + db_error_text(notes.error())));
  auto guard = guard_folder_notes(vault, *notes);
  if (!guard) return mcp_fail(std::move(guard).error());
  // A rename needs the parent of its destination to exist: for "a/b/c" this creates "a/b". An
  // empty parent is skipped, since there is no directory to create.
  if (const fs::path parent = destination->joined.parent_path(); !parent.empty()) {
    std::error_code ec;
    fs::create_directories(parent, ec);
    if (ec) return mcp_fail(McpError::internal_error("mkdir: " + files::os_error_text(ec)));
  }
  // One rename moves the whole tree, including files that are not notes.
  if (auto error = files::rename_no_replace(source->joined, destination->joined)) {
    // Created by someone else since the check: left as it is.
    if (error == std::errc::file_exists) return mcp_fail(exists_error());
    return mcp_fail(McpError::internal_error("rename: " + files::os_error_text(error)));
  }

  // Given as moves, the notes keep their ids (and with them history and stars) even when
  // a file changed since it was last indexed, which content matching would not see.
  // The notes' new paths are in the folder really reached (through a symbolic link,
  // another one).
  const std::string& moved_to = destination->real_rel.empty() ? new_folder : destination->real_rel;
  VaultChanges batch;
  for (const auto& note : *notes) {
    // Swaps the folder prefix and keeps the rest. With "work" moved to "archive/old",
    // "work/plan/a.md" loses its first 4 + 1 characters and becomes "archive/old/plan/a.md". Each
    // path must therefore start with the old folder and a slash.
    batch.renamed.push_back({note.path, moved_to + "/" + note.path.substr(old_folder.size() + 1)});
  }
  if (auto synced = sync_after_write(vault, batch); !synced) return mcp_fail(std::move(synced).error());
  Json out = Json::object();
  out["ok"] = true;
  // Answers with the destination in its looked-up form, even when a link made the synced paths
  // start with another folder.
  out["path"] = new_folder;
  out["moved_notes"] = notes->size();
  return ok_json(out);
}

}  // namespace vantorel_mcp::server
