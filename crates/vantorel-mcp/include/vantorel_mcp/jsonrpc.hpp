#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "vantorel_mcp/json.hpp"
#include "vantorel_mcp/mcp_error.hpp"
#include "vantorel_storage/expected.hpp"

// JSON-RPC 2.0 messages as the transports receive them. Every message is checked
// against size and nesting limits before it is parsed, so no client input can
// exhaust memory or the stack.
namespace vantorel_mcp {

struct MessageLimits {
  std::size_t max_bytes = 4 * 1024 * 1024;  // a whole note body fits comfortably
  std::size_t max_depth = 64;               // tool arguments are flat objects
  std::size_t max_values = 100'000;         // arrays and object members over the whole message
};

enum class MessageKind { Request, Notification, Response };

struct IncomingMessage {
  MessageKind kind = MessageKind::Request;
  Json id;  // requests and responses: a string or an integer
  std::string method;
  Json params;  // object, or null when absent
};

// Parses one message. On failure the value is the complete error response to send
// back (parse error, invalid request, or a limit that was exceeded).
vantorel_storage::Expected<IncomingMessage, Json> parse_message(std::string_view text,
                                                               const MessageLimits& limits = {});

// The error response for a message longer than the size limit (its text was never kept).
Json oversized_message_reply();

// {"jsonrpc":"2.0","id":...,"result":...}
Json result_reply(const Json& id, Json result);
// {"jsonrpc":"2.0","id":...,"error":{"code":...,"message":...}}
Json error_reply(const Json& id, const McpError& error);

}  // namespace vantorel_mcp
