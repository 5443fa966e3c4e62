#include "vantorel_mcp/server.hpp"

// Tools whose handlers are not part of this build yet answer with an internal error.
namespace vantorel_mcp::server {

namespace {
McpResult<CallToolResult> not_implemented() { return mcp_fail(McpError::internal_error("not implemented")); }
}  // namespace

McpResult<CallToolResult> VaultMcp::create_note(CreateArgs) const { return not_implemented(); }
McpResult<CallToolResult> VaultMcp::update_note(WriteArgs) const { return not_implemented(); }
McpResult<CallToolResult> VaultMcp::edit_note(EditArgs) const { return not_implemented(); }
McpResult<CallToolResult> VaultMcp::append_note(AppendArgs) const { return not_implemented(); }
McpResult<CallToolResult> VaultMcp::note_history(HistoryArgs) const { return not_implemented(); }
McpResult<CallToolResult> VaultMcp::note_version(VersionArg) const { return not_implemented(); }
McpResult<CallToolResult> VaultMcp::note_diff(DiffArg) const { return not_implemented(); }
McpResult<CallToolResult> VaultMcp::restore_note(VersionArg) const { return not_implemented(); }
McpResult<CallToolResult> VaultMcp::delete_note(PathArg) const { return not_implemented(); }
McpResult<CallToolResult> VaultMcp::rename_note(RenameArgs) const { return not_implemented(); }
McpResult<CallToolResult> VaultMcp::create_folder(FolderArg) const { return not_implemented(); }
McpResult<CallToolResult> VaultMcp::delete_folder(FolderArg) const { return not_implemented(); }
McpResult<CallToolResult> VaultMcp::rename_folder(RenameArgs) const { return not_implemented(); }

}  // namespace vantorel_mcp::server
