// The write path: lock checks for notes and for folders with locked notes below them
#include <fmt/format.h>

#include "tools/write_path.hpp"
#include "vantorel_core/lock.hpp"

namespace vantorel_mcp::server {

namespace {


// The lock checks for one vault-relative path; messages quote the argument as sent.
McpResult<void> check_unlocked(const VaultMcpState& state, const std::string& rel, std::string_view path_arg) {
  auto under = vantorel_core::lock::is_path_under_locked_folder(state.pool, rel);
  if (!under) return mcp_fail(McpError::internal_error("lock check: " + under.error().message()));
  if (*under) {
    return mcp_fail(McpError::invalid_params(
        fmt::format("locked: '{}' is under a locked folder (this note is not accessible from MCP)", path_arg)));
  }
  auto id = live_note_id(state.pool, rel);
  if (!id) return mcp_fail(std::move(id).error());
  if (!*id) return {};
  auto locked = vantorel_core::lock::is_note_locked(state.pool, **id);
  if (!locked) return mcp_fail(McpError::internal_error("lock check: " + locked.error().message()));
  if (*locked) {
    return mcp_fail(McpError::invalid_params(
        fmt::format("locked: '{}' is locked (this note is not accessible from MCP)", path_arg)));
  }
  return {};
}

}  // namespace

McpResult<void> ensure_path_unlocked(const VaultMcpState& state, std::string_view path_arg) {
  // Every tool that names a path comes here first: no control character gets further.
  if (auto refused = control_character_error(path_arg)) return mcp_fail(std::move(*refused));
  const std::string rel = lookup_form(path_arg);
  if (auto checked = check_unlocked(state, rel, path_arg); !checked) return checked;
  // A symbolic link may lead to a locked note or into a locked folder: the note that a
  // file operation really reaches is checked too. A path that cannot be placed in the
  // vault is refused later by the operation itself.
  if (auto location = locate_in_vault(state.vault_root, path_arg)) {
    if (!location->real_rel.empty() && location->real_rel != rel) {
      return check_unlocked(state, location->real_rel, path_arg);
    }
  }
  return {};
}

McpResult<void> ensure_folder_tree_unlocked(const VaultMcpState& state, std::string_view folder) {
  auto folders = vantorel_core::lock::locked_folders(state.pool);
  if (!folders) return mcp_fail(McpError::internal_error("lock list: " + folders.error().message()));
  const std::string prefix = std::string(folder) + "/";
  for (const auto& locked : *folders) {
    if (locked == folder || locked.starts_with(prefix)) {
      return mcp_fail(McpError::invalid_params(
          fmt::format("locked: '{}' contains a locked folder (not accessible from MCP)", folder)));
    }
  }
  auto count = vantorel_core::lock::count_locked_notes_below(state.pool, folder);
  if (!count) return mcp_fail(McpError::internal_error("db: " + db_error_text(count.error())));
  if (*count > 0) {
    return mcp_fail(McpError::invalid_params(
        fmt::format("locked: '{}' contains locked notes (not accessible from MCP)", folder)));
  }
  return {};
}

}  // namespace vantorel_mcp::server
