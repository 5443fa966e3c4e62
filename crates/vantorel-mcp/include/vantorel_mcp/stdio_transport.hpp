#pragma once

#include <cstddef>
#include <istream>
#include <ostream>
#include <string>

#include "vantorel_mcp/jsonrpc.hpp"
#include "vantorel_mcp/server.hpp"
#include "vantorel_storage/expected.hpp"

namespace vantorel_mcp {

struct StdioOptions {
  std::size_t worker_threads = 4;  // tool calls run side by side on these
  MessageLimits limits;
};

// Serves one client over newline-delimited JSON-RPC: one message per line on `in`,
// one reply per line on `out` and nothing else on `out`. Returns when `in` ends,
// after every request already read has been answered: success when an initialize
// request was answered, otherwise the handshake error text.
vantorel_storage::Expected<void, std::string> serve_stdio(server::VaultMcp server, std::istream& in,
                                                          std::ostream& out, StdioOptions options = {});

}  // namespace vantorel_mcp
