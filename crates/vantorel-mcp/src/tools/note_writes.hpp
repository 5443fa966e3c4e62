#pragma once

#include <cstddef>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "vantorel_core/note_trash.hpp"
#include "vantorel_mcp/mcp_error.hpp"
#include "vantorel_mcp/server.hpp"

// Pieces of the note-writing tools that are worth checking on their own.
namespace vantorel_mcp::server {

// The front matter block and body that create_note writes for `tags`: each tag trimmed
// and stripped of leading '#', empty ones dropped, written as a YAML flow sequence in
// which a tag that plain YAML would misread is double-quoted. A tag holding a control
// character is refused (-32602).
McpResult<std::string> content_with_tags(std::span<const std::string> tags, std::string_view content);

// Non-overlapping occurrences of `needle` (not empty) in `haystack`, byte for byte.
std::size_t count_occurrences(std::string_view haystack, std::string_view needle);

// The vault's ".trash" folder, created when missing; refused when it leads out of the
// vault. Errors: -32603 "mkdir .trash: ...".
McpResult<std::filesystem::path> ensure_trash_folder(const VaultMcpState& state);
// -32603 "mkdir .trash: ..." for a trash folder that cannot take anything.
McpError trash_folder_error(const vantorel_core::note_trash::TrashFolderFailure& failure);

}  // namespace vantorel_mcp::server
