#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "vantorel_mcp/json.hpp"
#include "vantorel_mcp/mcp_error.hpp"
#include "vantorel_mcp/note_records.hpp"
#include "vantorel_mcp/server.hpp"

namespace vantorel_mcp::server {

// {"path": ..., "title": ...}: the stored title, or the file name without ".md" when the
// column is NULL (an empty title stays empty).
inline Json path_and_title(std::string path, const std::optional<std::string>& title) {
  Json out = Json::object();
  std::string shown = title ? *title : basename_no_ext(path);
  out["path"] = std::move(path);
  out["title"] = std::move(shown);
  return out;
}

// Note objects with "similarity" for the notes closest in meaning to the note at
// `path`, best first, at most `limit`; empty when no live note has that path or it has
// no embeddings. Locked notes are left out; the note at `path` itself is not checked
// here (callers do that first).
McpResult<Json> related_for_path(VaultMcpState& state, std::string_view path, std::size_t limit);

}  // namespace vantorel_mcp::server
