#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <string>

#include "vantorel_mcp/json.hpp"
#include "vantorel_mcp/jsonrpc.hpp"
#include "vantorel_mcp/server.hpp"

namespace vantorel_mcp {

// One client's protocol conversation, shared by both transports: the handshake
// state, then every request answered through the server object. A failing request
// never ends the conversation. Safe to use from several threads at once.
class McpSession {
 public:
  McpSession(server::VaultMcp server, std::string session_id = {});

  // The reply to one message; none for notifications and responses.
  std::optional<Json> handle(const IncomingMessage& message);

  // True once an initialize request has been answered.
  bool initialized() const { return initialized_.load(std::memory_order_acquire); }
  const server::VaultMcp& server() const { return server_; }
  const std::string& session_id() const { return context_.session_id; }
  // The clientInfo of the last initialize request (null before).
  Json client_info() const;

 private:
  server::VaultMcp server_;
  server::RequestContext context_;
  std::atomic<bool> initialized_{false};
  mutable std::mutex mutex_;
  Json client_info_;
};

}  // namespace vantorel_mcp
