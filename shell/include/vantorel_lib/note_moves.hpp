#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "vantorel_core/db.hpp"
#include "vantorel_core/indexer_images.hpp"
#include "vantorel_core/note_write_guard.hpp"
#include "vantorel_lib/app_state.hpp"
#include "vantorel_lib/ipc_error.hpp"

// What the commands that move, trash and restore notes and folders share: the page's
// path arguments made vault paths, the path guard, the notes' write guards and the move
// of one note into the trash.
namespace vantorel_lib::commands {

// A note path from the page: trimmed of white space and of "/" at both ends, ".md"
// appended unless it ends in ".md" or ".markdown" (letter case counts), "\" made "/",
// sanitised segment by segment and put into NFC. Nothing left names "Untitled.md".
std::string normalize_md_path(std::string_view text);

// A folder path from the page, by the same steps without the extension and the
// default: empty when nothing is left.
std::string normalize_folder_path(std::string_view text);

// A failure of the command's own file step: kind "Io", retriable.
IpcError file_step_error(std::string message);

// A folder argument normalised; "InvalidArg" "empty folder path" when nothing is left.
IpcResult<std::string> folder_argument(std::string_view text);

// A vault-relative path the guard let through.
struct GuardedPath {
  std::filesystem::path on_disk;  // the vault root joined with the path as spelled on disk
  std::string row_path;           // where it really lies, vault-relative in NFC: the index's path
};

// The path guard of every path a command writes, moves or removes: ".." and segments
// beginning with "." (".trash", ".obsidian") are refused, and so is a real location
// outside the vault (also through a symbolic link to a folder elsewhere). Refusals are
// "InvalidArg".
IpcResult<GuardedPath> guard_vault_path(const std::filesystem::path& root, std::string_view rel);

// True when a real folder is at `on_disk` (looked at without following a symbolic link),
// false when nothing is there; anything else (a file, a symbolic link) is "InvalidArg"
// "not a folder: <folder>".
IpcResult<bool> real_folder_or_nothing(const std::filesystem::path& on_disk, std::string_view folder);

// Whether a live note row holds this path (its file may be gone); "Sql" on failure.
IpcResult<bool> live_row_at(const vantorel_core::db::Pool& pool, std::string_view row_path);

// The write guards of these notes (NFC vault-relative paths), held until the value
// goes, so that a move never crosses another writer of the same note.
IpcResult<vantorel_core::NoteWriteGuard> hold_note_guards(const vantorel_core::db::Pool& pool,
                                                          std::span<const std::string> row_paths);

// The guard of a folder (its NFC vault-relative path): no note inside it is written,
// created or moved while the value lives. The holder must not ask for a note's guard
// inside it.
IpcResult<vantorel_core::NoteWriteGuard> hold_folder_guard(const vantorel_core::db::Pool& pool,
                                                           const std::string& row_path);

// Moves a note's file (when there is one) into ".trash" as "<id>.md", replacing a file
// of that name, records the note's path as written and retires its rows. The caller
// found the note; whether the row is live is not checked here. Takes the note's guard.
IpcResult<void> move_note_to_trash(const state::AppState& state, const std::filesystem::path& root,
                                   const vantorel_core::db::Pool& pool, std::string_view id, std::string_view path);

// The same for a caller that already holds the guard of a folder above the note.
IpcResult<void> move_note_to_trash_in_guarded_folder(const state::AppState& state, const std::filesystem::path& root,
                                                     const vantorel_core::db::Pool& pool, std::string_view id,
                                                     std::string_view path);

}  // namespace vantorel_lib::commands
