// The JSON forms of MCP errors and of tool-call results
#include "vantorel_mcp/mcp_error.hpp"

namespace vantorel_mcp {

Json McpError::to_json() const {
  Json out = Json::object();
  out["code"] = code;
  out["message"] = message;
  return out;
}

Json CallToolResult::to_json() const {
  Json content = Json::array();
  for (const auto& text : texts) {
    Json item = Json::object();
    item["type"] = "text";
    item["text"] = text;
    content.push_back(std::move(item));
  }
  Json out = Json::object();
  out["content"] = std::move(content);
  out["isError"] = false;
  return out;
}

}  // namespace vantorel_mcp
