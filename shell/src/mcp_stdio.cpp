/*
 * Checks the server's arguments and answers with an error text either way: a missing --vault is
 * reported first, otherwise that this build has no MCP server.
 */
#include "vantorel_lib/mcp_stdio.hpp"

#include "vantorel_lib/mcp_options.hpp"

namespace vantorel_lib::mcp_stdio {

vantorel_storage::Expected<void, std::string> serve(std::vector<std::string> args) {
  const auto vault = scan_option(args, "--vault");
  if (!vault) {
    return vantorel_storage::unexpected(
        std::string("no vault specified: pass --vault <path>, or open a vault in the Vantorel app first"));
  }
  return vantorel_storage::unexpected(std::string("the MCP server is not available in this build"));
}

}  // namespace vantorel_lib::mcp_stdio
