// Both transports, second step: one client's handshake state and its requests answered
#include "vantorel_mcp/mcp_session.hpp"

#include <exception>

namespace vantorel_mcp {

// Answers one client's requests and remembers whether its initialize has succeeded. handle()
// returns nothing for notifications and responses, refuses requests other than initialize and ping
// until then, and passes the rest to server_, wrapping the outcome in a reply with the request's
// id. mutex_ guards the stored client info.
McpSession::McpSession(server::VaultMcp server, std::string session_id) : server_(std::move(server)) {
  context_.session_id = std::move(session_id);
}

Json McpSession::client_info() const {
  std::lock_guard lock(mutex_);
  return client_info_;
}

std::optional<Json> McpSession::handle(const IncomingMessage& message) {
  if (message.kind != MessageKind::Request) return std::nullopt;  // nothing to answer

  if (message.method == "initialize") {
    if (!message.params.is_object()) {
      return error_reply(message.id, McpError::invalid_params("Invalid params: initialize needs params"));
    }
    {
      std::lock_guard lock(mutex_);
      // Stored before the server answers, so it stays even if initialize then fails; a missing
      // clientInfo is stored as null.
      client_info_ = message.params.value("clientInfo", Json());
    }
  } else if (message.method != "ping" && !initialized()) {
    return error_reply(message.id, McpError::invalid_request("Invalid Request: send initialize first"));
  }

  McpResult<Json> outcome = mcp_fail(McpError::internal_error("internal error"));
  try {
    outcome = server_.handle_request(server::Request{message.method, message.params}, context_);
  } catch (const std::exception& e) {
    // A fault inside one request must not end the conversation.
    outcome = mcp_fail(McpError::internal_error(std::string("internal error: ") + e.what()));
  }
  if (!outcome) return error_reply(message.id, outcome.error());
  // Set only after success, so a failed initialize leaves other requests refused and the client
  // may try again.
  if (message.method == "initialize") initialized_.store(true, std::memory_order_release);
  return result_reply(message.id, std::move(*outcome));
}

}  // namespace vantorel_mcp
