#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "vantorel_core/db.hpp"
#include "vantorel_core/error.hpp"
#include "vantorel_mcp/mcp_error.hpp"
#include "vantorel_mcp/server.hpp"
#include "vantorel_storage/watcher.hpp"

// The write path shared by every MCP tool that names a note or a folder: path checks,
// lock checks, the note row of a path, normalised bodies, writes that keep the replaced
// text as a version, and the re-index and embedding after a write.
namespace vantorel_mcp::server {

using vantorel_storage::watcher::VaultChanges;

// The form in which paths are compared with notes.path and enter a VaultChanges batch:
// trimmed, leading '/' removed, empty and "." components left out, NFC.
std::string lookup_form(std::string_view path_arg);

// The trimmed argument ends with ".md" (exact case).
bool has_md_extension(std::string_view path_arg);
// -32602 "note path must end with .md".
McpError not_md_error();

// Where a path argument leads inside the vault.
struct VaultLocation {
  std::filesystem::path joined;  // the vault root joined with the trimmed argument
  std::filesystem::path real;    // the same with every symbolic link resolved
  std::string real_rel;          // `real` relative to the root, '/'-separated, NFC
};

// Checks a path argument and joins it to the vault root. Refused with -32602: nothing
// left after trimming; a "..", a leading "." or a hidden component (".trash",
// ".vantorel", ...); a NUL character; a real location outside the vault.
McpResult<VaultLocation> locate_in_vault(const std::filesystem::path& vault_root, std::string_view path_arg);
// locate_in_vault's `joined` path.
McpResult<std::filesystem::path> safe_join(const std::filesystem::path& vault_root, std::string_view path_arg);

// The id of the live note at the lookup form of the argument.
McpResult<std::string> note_id_for_path(const vantorel_core::db::Pool& pool, std::string_view path_arg);

// Refuses a path below a locked folder or naming a locked note, checked for the path
// as written and for the path it really reaches through symbolic links.
McpResult<void> ensure_path_unlocked(const VaultMcpState& state, std::string_view path_arg);

// Refuses a folder (in lookup form) that is locked itself, holds a locked folder, or
// holds a note with its own lock. Folders compare byte-exactly.
McpResult<void> ensure_folder_tree_unlocked(const VaultMcpState& state, std::string_view folder);

// A body as the tools compare and write it: no leading byte-order mark, LF line ends.
std::string normalize_body(std::string_view text);

// The note's current body, normalised; none when no file is at the path.
McpResult<std::optional<std::string>> read_existing_body(const VaultMcpState& state, std::string_view path_arg);

// Keeps `previous` as a version of the note (history rules decide), then writes the
// body atomically and brings the index up to date.
McpResult<void> write_body_with_history(const VaultMcpState& state, std::string_view path_arg, std::string_view body,
                                        std::optional<std::string_view> previous);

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
