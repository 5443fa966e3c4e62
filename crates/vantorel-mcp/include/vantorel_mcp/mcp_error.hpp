#pragma once

#include <string>
#include <vector>

#include "vantorel_mcp/json.hpp"
#include "vantorel_storage/expected.hpp"

namespace vantorel_mcp {

// JSON-RPC error codes used by the server.
namespace error_code {
inline constexpr int kParseError = -32700;
inline constexpr int kInvalidRequest = -32600;
inline constexpr int kMethodNotFound = -32601;
inline constexpr int kInvalidParams = -32602;
inline constexpr int kInternalError = -32603;
}  // namespace error_code

// An MCP error: a JSON-RPC error with a code and a message and never any data.
struct McpError {
  int code = error_code::kInternalError;
  std::string message;

  static McpError invalid_params(std::string message) { return {error_code::kInvalidParams, std::move(message)}; }
  static McpError internal_error(std::string message) { return {error_code::kInternalError, std::move(message)}; }
  static McpError method_not_found(std::string message) { return {error_code::kMethodNotFound, std::move(message)}; }
  static McpError invalid_request(std::string message) { return {error_code::kInvalidRequest, std::move(message)}; }

  // {"code": ..., "message": ...}
  Json to_json() const;
  bool operator==(const McpError&) const = default;
};

template <class T>
using McpResult = vantorel_storage::Expected<T, McpError>;

inline vantorel_storage::Unexpected<McpError> mcp_fail(McpError error) {
  return vantorel_storage::Unexpected<McpError>(std::move(error));
}

// A successful tools/call result: text content items, error flag false, no
// structured content. The tools answer with exactly one item (ok_json).
struct CallToolResult {
  std::vector<std::string> texts;

  // {"content":[{"type":"text","text":...}],"isError":false}
  Json to_json() const;
};

}  // namespace vantorel_mcp
