// The compact wire text of the server's insertion-ordered JSON values
#include "vantorel_mcp/json.hpp"

namespace vantorel_mcp {

std::string to_wire(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace vantorel_mcp
