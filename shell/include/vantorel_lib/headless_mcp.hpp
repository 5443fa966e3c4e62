#pragma once

#include <string>
#include <vector>

#include "vantorel_storage/expected.hpp"

// The headless MCP server: vault choice, preparation, then serving over standard
// input and output or streamable HTTP.
namespace vantorel_lib::mcp_stdio {

// Runs until the client closes standard input (or the HTTP server stops).
// The error is the display text the entry point prints after "vantorel mcp: ".
vantorel_storage::Expected<void, std::string> serve(std::vector<std::string> args);

}  // namespace vantorel_lib::mcp_stdio
