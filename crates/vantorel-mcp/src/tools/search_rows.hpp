#pragma once

#include <string>
#include <string_view>

#include "tools/write_path.hpp"
#include "vantorel_core/error.hpp"
#include "vantorel_mcp/mcp_error.hpp"

// The error texts of the read-only tools for failures of the core library's reads.
namespace vantorel_mcp::server::rows {

// -32603 with the step's prefix ("fts search: ", "locked_note_ids: ", ...) and the
// core service's error text.
inline McpError internal(std::string_view prefix, const vantorel_core::CoreError& error) {
  return McpError::internal_error(std::string(prefix) + error.message());
}

// -32603 "db: " with the SQL layer's own wording.
inline McpError db_failure(const vantorel_core::CoreError& error) {
  return McpError::internal_error("db: " + db_error_text(error));
}

}  // namespace vantorel_mcp::server::rows
