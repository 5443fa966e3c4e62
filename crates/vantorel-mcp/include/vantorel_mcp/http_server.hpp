#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>

#include <boost/asio/ip/tcp.hpp>

#include "vantorel_mcp/http_token.hpp"
#include "vantorel_mcp/jsonrpc.hpp"
#include "vantorel_mcp/server.hpp"
#include "vantorel_storage/expected.hpp"

namespace vantorel_mcp {

struct HttpOptions {
  std::size_t network_threads = 4;  // connections are served asynchronously on these
  std::size_t worker_threads = 4;   // tool calls run on these
  std::size_t max_body_bytes = 4 * 1024 * 1024;
  std::size_t max_sessions = 128;
  // Open connections; serve_http lowers it to half the process's descriptor limit.
  std::size_t max_connections = 4096;
  std::chrono::steady_clock::duration session_idle_timeout = std::chrono::minutes(30);
  std::chrono::steady_clock::duration keep_alive_interval = std::chrono::seconds(15);
  // From the moment a connection waits for a request (new or kept alive) until the
  // request's head has arrived: a client that sends nothing or too little goes.
  std::chrono::steady_clock::duration header_timeout = std::chrono::seconds(10);
  // For the body of a request whose token was accepted.
  std::chrono::steady_clock::duration body_timeout = std::chrono::minutes(2);
  MessageLimits message;
};

// The streamable-HTTP MCP endpoint "/mcp" behind the bearer-token check. Every
// session gets its own server object sharing the one state. Connections are capped
// in number; at the cap, the connection that has waited longest for a request head
// is dropped to make room for a new one.
class HttpServer {
 public:
  HttpServer(std::shared_ptr<server::VaultMcpState> state, std::string token, HttpOptions options = {});
  HttpServer(std::shared_ptr<server::VaultMcpState> state, TokenSource token, HttpOptions options = {});
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds the listener (address reuse on). The error is the operating system's text.
  vantorel_storage::Expected<void, std::string> bind(const boost::asio::ip::tcp::endpoint& endpoint);
  boost::asio::ip::tcp::endpoint local_endpoint() const;
  // Starts serving on the network threads and returns.
  void start();
  // Blocks until stop() is called.
  void wait();
  void stop();
  std::size_t session_count() const;
  std::size_t connection_count() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The headless HTTP mode: parses the address, loads the vault's token from the
// workspace folder, prints the banner on `banner`, binds and serves until the
// process ends. Returns only on failure, with the text printed after "vantorel mcp: ".
vantorel_storage::Expected<void, std::string> serve_http(std::shared_ptr<server::VaultMcpState> state,
                                                         std::string_view address_text,
                                                         const std::filesystem::path& workspace,
                                                         std::ostream& banner = std::cerr, HttpOptions options = {});

}  // namespace vantorel_mcp
