#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "vantorel_core/db.hpp"
#include "vantorel_core/error.hpp"
#include "vantorel_core/note_files.hpp"
#include "vantorel_core/note_location.hpp"
#include "vantorel_core/note_write_guard.hpp"
#include "vantorel_mcp/mcp_error.hpp"
#include "vantorel_mcp/server.hpp"
#include "vantorel_storage/watcher.hpp"

// The write path shared by every MCP tool that names a note or a folder: path checks,
// lock checks, the note row of a path, normalised bodies, writes that keep the replaced
// text as a version, and the re-index and embedding after a write.
namespace vantorel_mcp::server {

using vantorel_storage::watcher::VaultChanges;
namespace files = vantorel_core::note_files;

// The form in which paths are compared with notes.path and enter a VaultChanges batch:
// trimmed, leading '/' removed, empty and "." components left out, NFC.
std::string lookup_form(std::string_view path_arg);

// The trimmed argument ends with ".md" (exact case).
bool has_md_extension(std::string_view path_arg);
// -32602 "note path must end with .md".
McpError not_md_error();

// Where a path argument leads inside the vault: the file as found on disk (a stored NFC
// path also finds a file whose name is spelled in another normalisation) and its real
// location through symbolic links.
using VaultLocation = vantorel_core::note_location::Location;

// Checks a path argument and finds it in the vault. Refused with -32602: nothing left
// after trimming; a "..", a leading "." or a hidden component (".trash", ".vantorel",
// ...); a NUL or other control character; several files whose names differ only in
// Unicode normalisation and none spelled exactly as asked; a real location outside the
// vault.
McpResult<VaultLocation> locate_in_vault(const std::filesystem::path& vault_root, std::string_view path_arg);
// locate_in_vault's `joined` path.
McpResult<std::filesystem::path> safe_join(const std::filesystem::path& vault_root, std::string_view path_arg);

// -32602 for a path argument holding a control character (NUL included), or none.
std::optional<McpError> control_character_error(std::string_view path_arg);

// The id of the live note at the lookup form of the argument.
McpResult<std::string> note_id_for_path(const vantorel_core::db::Pool& pool, std::string_view path_arg);

// The id of the live note at a path already in lookup form; none when there is none.
McpResult<std::optional<std::string>> live_note_id(const vantorel_core::db::Pool& pool, const std::string& rel);

// The id of the live note whose row stands for the located file (its real path in NFC);
// none when there is no such row.
McpResult<std::optional<std::string>> row_id_of(const vantorel_core::db::Pool& pool, const VaultLocation& location);

// The write guards of the notes at these real paths (NFC), held until the value goes:
// every read, change and write of a note happens under its guard. -32603 "note lock:
// ..." when the lock file cannot be used.
McpResult<vantorel_core::NoteWriteGuard> guard_notes(const VaultMcpState& state, std::span<const std::string> paths);
McpResult<vantorel_core::NoteWriteGuard> guard_note(const VaultMcpState& state, const VaultLocation& location);

// Refuses a path holding a control character (-32602), and a path below a locked folder
// or naming a locked note, checked for the path as written and for the path it really
// reaches through symbolic links.
McpResult<void> ensure_path_unlocked(const VaultMcpState& state, std::string_view path_arg);

// Refuses a folder (in lookup form) that is locked itself, holds a locked folder, or
// holds a note with its own lock. Folders compare byte-exactly.
McpResult<void> ensure_folder_tree_unlocked(const VaultMcpState& state, std::string_view folder);

// A body as the tools compare and write it: no leading byte-order mark, LF line ends.
using files::normalize_body;

// The ".md" path argument found in the vault (the extension is checked first).
McpResult<VaultLocation> locate_note(const VaultMcpState& state, std::string_view path_arg);

// The body of the located file, normalised; none when no file is there. A file that is
// there but cannot be read as UTF-8 text is an error.
McpResult<std::optional<std::string>> read_body_at(const VaultLocation& location, std::string_view path_arg);

// The note's current body, normalised; none when no file is at the path.
McpResult<std::optional<std::string>> read_existing_body(const VaultMcpState& state, std::string_view path_arg);

// A note opened for a change: found, its guard taken, then its body read. The guard is
// held until the value goes, so the change and the write happen under it too.
struct NoteForChange {
  VaultLocation location;
  vantorel_core::NoteWriteGuard guard;
  std::optional<std::string> body;
};
McpResult<NoteForChange> open_for_change(const VaultMcpState& state, std::string_view path_arg);

// Keeps `previous` as a version of the located note, when it has a row (history rules
// decide). Called before the file changes, so that no later failure can lose the text.
void keep_version(const VaultMcpState& state, std::string_view path_arg, const VaultLocation& location,
                  std::string_view previous);

// Writes the body atomically to the file found and brings the index up to date. The
// caller holds the note's guard. Returns the path to answer with.
McpResult<std::string> write_body(const VaultMcpState& state, std::string_view path_arg,
                                  const VaultLocation& location, std::string_view body);

// keep_version, then write_body.
McpResult<std::string> write_body_with_history(const VaultMcpState& state, std::string_view path_arg,
                                               const VaultLocation& location, std::string_view body,
                                               std::optional<std::string_view> previous);

// -32602 "not found: <path> — use search_notes or list_notes to locate the note (...)".
McpError note_not_found_error(std::string_view path_arg);

// The path a write answers with: the argument as sent, or the path the file really has
// when a symbolic link led to another one.
std::string answered_path(std::string_view path_arg, const VaultLocation& location);

// Re-indexes the batch (paths in lookup form), then embeds queued chunks with the
// server's model when one is loaded: at most 16 passes of 16 under the index lock.
McpResult<void> sync_after_write(const VaultMcpState& state, const VaultChanges& batch);

// Seconds since the Unix epoch, the clock of note_history.
std::int64_t now_secs();

// The text of a database failure after "db: ": the SQL layer's own wording.
std::string db_error_text(const vantorel_core::CoreError& error);

// Logs at warn level under the target "vantorel_mcp::server".
void warn_server(const std::string& message);

}  // namespace vantorel_mcp::server
