#pragma once

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "vantorel_mcp/json.hpp"
#include "vantorel_mcp/mcp_error.hpp"

namespace vantorel_mcp::server {

class VaultMcp;

// What a client sees of a tool: exactly its name, description and input schema.
struct ToolDeclaration {
  std::string_view name;
  std::string_view description;
  std::shared_ptr<const Json> input_schema;

  // {"name":...,"description":...,"inputSchema":{...}}
  Json to_json() const;
};

// Decodes the call's arguments (null: none) into the tool's record and runs its handler.
using ToolCall = std::function<McpResult<CallToolResult>(const VaultMcp&, const Json& arguments)>;

struct ToolEntry {
  ToolDeclaration declaration;
  ToolCall call;
};

// The tool table: entries in registration order, looked up by exact name.
class ToolRouter {
 public:
  void add(ToolEntry entry);
  const ToolEntry* find(std::string_view name) const;
  const std::vector<ToolEntry>& entries() const { return entries_; }
  // The declarations sorted by name in ascending byte order.
  std::vector<ToolDeclaration> sorted_declarations() const;

 private:
  std::vector<ToolEntry> entries_;
};

}  // namespace vantorel_mcp::server
