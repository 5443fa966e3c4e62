#include "vantorel_mcp/server.hpp"

// Tools whose handlers are not part of this build yet answer with an internal error.
namespace vantorel_mcp::server {


}  // namespace vantorel_mcp::server
