// The server object shared by every session: its state, server info and request dispatch
#include "vantorel_mcp/server.hpp"

#include <utility>

#include <fmt/format.h>
#include <spdlog/logger.h>

#include "log.hpp"

#ifndef VANTOREL_MCP_VERSION
// Answers protocol requests against a state object held through a shared_ptr. handle_request
// compares the method name with fixed strings, and a name that matches none of them becomes a
// method-not-found error. Listing and calling tools both go through tool_router(), so a tool found
// by a call comes from the same router that the listing is read from. Failures travel back as
// McpError values inside McpResult. The advertised capabilities name tools alone, which is why
// prompts and resources are answered with empty lists.
#define VANTOREL_MCP_VERSION "0.0.0"
#endif

namespace vantorel_mcp::server {

namespace {

constexpr std::string_view kInstructions =
    "Vantorel is a local Markdown notes app. Use these tools to search, read, create, update, delete, rename notes "
    "and manage folders. search_notes supports hybrid / semantic / keyword modes; list_tags shows the tag "
    "vocabulary; resolve_note turns a title/[[wikilink]] into a path; note_links navigates backlinks/outgoing links. "
    "Prefer edit_note (exact-match replace) or append_note over update_note for small changes — they avoid "
    "resending the whole body. Paths are relative to the Vantorel root; note paths must end with .md.";

Json empty_list(const char* key) {
  Json out = Json::object();
  out[key] = Json::array();
  return out;
}

}  // namespace

Json ServerInfo::to_json() const {
  Json out = Json::object();
  out["protocolVersion"] = protocol_version;
  // The empty object under "tools" announces tool support without claiming optional extras such as
  // change notifications.
  out["capabilities"] = Json::object({{"tools", Json::object()}});
  out["serverInfo"] = Json::object({{"name", name}, {"version", version}});
  out["instructions"] = instructions;
  return out;
}

VaultMcpState::VaultMcpState(std::optional<vantorel_embed::Embedder> model, std::optional<SemanticIndexEntry> index,
                             std::filesystem::path root, vantorel_core::db::Pool database)
    : vault_root(std::move(root)), pool(std::move(database)) {
  // Both or neither: semantic search needs the model and the index together.
  if (model && index) {
    // The moves happen only inside this branch. If just one of the two was supplied, it is dropped
    // with the constructor's parameter and both pointers stay null.
    embedder = std::make_unique<LockedEmbedder>(std::move(*model));
    vector_index = std::make_unique<LockedIndex>(std::move(*index));
  }
}

VaultMcp::VaultMcp(std::shared_ptr<VaultMcpState> state) : state_(std::move(state)) {}

ServerInfo VaultMcp::get_info() {
  return ServerInfo{std::string(kProtocolVersion), "vantorel-mcp", VANTOREL_MCP_VERSION, std::string(kInstructions)};
}

std::optional<ToolDeclaration> VaultMcp::get_tool(std::string_view name) {
  // The declaration is copied out of the router entry, and an unknown name gives nullopt instead
  // of an error.
  if (const ToolEntry* entry = tool_router().find(name)) return entry->declaration;
  return std::nullopt;
}

// Method names are matched exactly, including case. The context argument is left unnamed because
// no branch reads it.
McpResult<Json> VaultMcp::handle_request(const Request& request, const RequestContext&) const {
  const std::string& method = request.method;
  if (method == "initialize") return get_info().to_json();
  if (method == "ping") return Json::object();
  if (method == "tools/list") return list_tools();
  if (method == "tools/call") return call_tool(request.params);
  // Capabilities the server does not declare: empty listings, everything else unknown.
  if (method == "prompts/list") return empty_list("prompts");
  if (method == "resources/list") return empty_list("resources");
  if (method == "resources/templates/list") return empty_list("resourceTemplates");
  return mcp_fail(McpError::method_not_found("Method not found"));
}

McpResult<Json> VaultMcp::list_tools() const {
  Json tools = Json::array();
  for (const auto& declaration : tool_router().sorted_declarations()) tools.push_back(declaration.to_json());
  Json out = Json::object();
  out["tools"] = std::move(tools);
  return out;
}

McpResult<Json> VaultMcp::call_tool(const Json& params) const {
  // Null params also end here, because a call has to carry at least a name.
  if (!params.is_object()) return mcp_fail(McpError::invalid_params("Invalid params: expected an object"));
  const auto name_it = params.find("name");
  if (name_it == params.end() || !name_it->is_string()) {
    return mcp_fail(McpError::invalid_params("Invalid params: missing field `name`"));
  }
  // This is a reference into params, not a copy, so it is valid only while params lives, which
  // covers the whole call.
  const std::string& name = name_it->get_ref<const std::string&>();

  // Absent and explicitly null arguments both reach the tool as this one null value. It is static
  // so that the pointer below has something lasting to point at.
  static const Json kNoArguments = nullptr;
  const Json* arguments = &kNoArguments;
  if (const auto it = params.find("arguments"); it != params.end() && !it->is_null()) {
    if (!it->is_object()) return mcp_fail(McpError::invalid_params("Invalid params: `arguments` must be an object"));
    arguments = &*it;
  }

  // No tool of this server supports task-based execution.
  if (const auto task = params.find("task"); task != params.end() && !task->is_null() && get_tool(name)) {
    // The get_tool test in the condition limits this error to known tools. An unknown name with a
    // task falls through and is reported as "tool not found".
    return mcp_fail(McpError::invalid_params("Tool does not support task-based invocation"));
  }

  const ToolEntry* entry = tool_router().find(name);
  if (entry == nullptr) {
    // Clients see the fixed message; the name goes to the log, quoted and escaped.
    detail::log()->warn("vantorel mcp: tool not found: {:?}", name);
    return mcp_fail(McpError::invalid_params("tool not found"));
  }
  auto outcome = entry->call(*this, *arguments);
  if (!outcome) return mcp_fail(std::move(outcome).error());
  return outcome->to_json();
}

}  // namespace vantorel_mcp::server
