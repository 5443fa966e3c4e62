#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "vantorel_core/db.hpp"
#include "vantorel_core/error.hpp"
#include "vantorel_storage/expected.hpp"

// The vault's trash, shared by the MCP tools and the desktop commands: the folder
// ".trash" at the vault root that holds trashed notes' files and the remains of deleted
// folders, and the index rows a note gives up when it goes there.
namespace vantorel_core::note_trash {

inline constexpr const char* kTrashFolderName = ".trash";

// Where a trashed note's file lies inside the trash folder: its id followed by ".md",
// whatever the note's own extension.
std::string trash_file_name(std::string_view note_id);

// Where the trashed note's file lies, when ".trash" is a real folder of the vault; none
// when it is missing or anything else (a symbolic link is never followed into).
std::optional<std::filesystem::path> trash_file_path(const std::filesystem::path& vault_root,
                                                     std::string_view note_id);

// The trash folder cannot take anything: its creation failed (`code`), or it leads out
// of the vault through a symbolic link (no code).
struct TrashFolderFailure {
  std::error_code code;
};

// Its text after "mkdir .trash: ".
std::string describe(const TrashFolderFailure& failure);

// The vault's trash folder, created with its missing ancestors when missing. Refused
// when its real location is not inside the vault: nothing of the vault may go there.
vantorel_storage::Expected<std::filesystem::path, TrashFolderFailure> ensure_trash_folder(
    const std::filesystem::path& vault_root);

// Clearing a folder failed: the trash folder could not take it (`trash`), or the
// removal or the move itself failed (`code`).
struct RemainsFailure {
  std::optional<TrashFolderFailure> trash;
  std::error_code code;
};

// Clears what remains of a deleted folder once its notes are in the trash. A tree of
// nothing but folders is removed; anything else left in it (attachments, files the
// index does not hold, symbolic links) cannot be restored by the trash of notes, so the
// whole tree moves into the trash folder under the name "<folder name>-<fresh id>"
// instead of being destroyed. Symbolic links are never followed. `folder` is the
// folder on disk; `folder_rel` its vault-relative path, which names the kept tree.
vantorel_storage::Expected<void, RemainsFailure> clear_folder_remains(const std::filesystem::path& vault_root,
                                                                      std::string_view folder_rel,
                                                                      const std::filesystem::path& folder);

// Retires a live note whose file went to the trash, at `now_ms`: the row gets its
// `deleted_at`, its own links and its tags are deleted, its live chunks retired with
// the same time, and its full-text row deleted (its full-text number stays). Aliases,
// anchors, history and embeddings stay for a restore; other notes' links to it keep
// their target. The row changes in one transaction.
Result<void> retire_note(const db::Pool& pool, std::string_view note_id, std::int64_t now_ms);

}  // namespace vantorel_core::note_trash
