// Tests of the server object: info, the tool list and call errors
#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "test_state.hpp"
#include "vantorel_mcp/server.hpp"

namespace vantorel_mcp::server {
namespace {

using vantorel_mcp::testing::json;

// Drives the server object in-process, without a transport. A test either sends a method name and
// params through request(), which goes to handle_request, or calls list_tools and call_tool
// directly. The server sits on a state that make_state builds inside the fixture's temporary home,
// with an empty vault and a database that has no notes. Successful answers are compared as wire
// text where the exact form counts, failures by code and message. The log test also changes the
// process-wide spdlog registry, so it has to cope with a logger that is already there.
class VaultMcpTest : public vantorel_testing::TempHomeTest {
 protected:
  VaultMcp server_{vantorel_mcp::testing::make_state(temp_home_)};

  // Empty params become a null Json instead of being parsed, because an empty text is not valid
  // JSON.
  McpResult<Json> request(const std::string& method, std::string_view params = "") {
    return server_.handle_request(Request{method, params.empty() ? Json() : json(params)}, RequestContext{});
  }
};

TEST_F(VaultMcpTest, InfoAnnouncesToolsOnlyAndTheInstructions) {
  const ServerInfo info = VaultMcp::get_info();
  // The length is in bytes: the dash searched for below takes three of them in UTF-8. Any edit to
  // the instructions that changes their length has to change this number too.
  EXPECT_EQ(info.instructions.size(), 523u);
  EXPECT_NE(info.instructions.find("small changes \xE2\x80\x94 they avoid"), std::string::npos);
  const Json answer = *request("initialize", R"({"protocolVersion":"2025-06-18","capabilities":{},)"
                                              R"("clientInfo":{"name":"t","version":"1"}})");
  // The client asked for 2025-06-18 and gets 2024-11-05: the server states its own version and
  // does not echo the requested one.
  EXPECT_EQ(answer["protocolVersion"], "2024-11-05");
  EXPECT_EQ(to_wire(answer["capabilities"]), R"({"tools":{}})");
  EXPECT_EQ(answer["instructions"], info.instructions);
  EXPECT_TRUE(answer["serverInfo"]["name"].is_string());
}

TEST_F(VaultMcpTest, ListsTheTwentyOneToolsSortedByName) {
  const Json first = *server_.list_tools();
  const Json& tools = first["tools"];
  ASSERT_EQ(tools.size(), 21u);
  EXPECT_EQ(first.size(), 1u);  // no cursor
  EXPECT_EQ(tools.front()["name"], "append_note");
  EXPECT_EQ(tools.back()["name"], "update_note");
  // Starts empty, so the first comparison only asks for a non-empty name. Strict less-than then
  // rules out duplicates as well as wrong order.
  std::string previous;
  for (const auto& tool : tools) {
    std::vector<std::string> keys;
    for (const auto& item : tool.items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"name", "description", "inputSchema"}));
    EXPECT_LT(previous, tool["name"].get<std::string>());
    previous = tool["name"];
  }
  EXPECT_EQ(to_wire(*server_.list_tools()), to_wire(first));

  // The registration order is the table's.
  const auto& entries = VaultMcp::tool_router().entries();
  ASSERT_EQ(entries.size(), 21u);
  EXPECT_EQ(entries.front().declaration.name, "search_notes");
  EXPECT_EQ(entries[6].declaration.name, "list_tags");
  EXPECT_EQ(entries.back().declaration.name, "rename_folder");
  EXPECT_EQ(to_wire(*VaultMcp::get_tool("list_folders")->input_schema), R"({"type":"object","properties":{}})");
  EXPECT_EQ(VaultMcp::get_tool("note_links")->input_schema, VaultMcp::get_tool("delete_note")->input_schema);
  EXPECT_EQ(VaultMcp::get_tool("delete_note")->description, "Delete a note.");
  // Lookup is exact in case; a name that does not match gives an empty result.
  EXPECT_FALSE(VaultMcp::get_tool("Search_Notes"));
}

TEST_F(VaultMcpTest, CallErrorsCarryTheirCodesAndMessages) {
  struct Case {
    const char* params;
    int code;
    const char* message;
  };
  // The last two rows fix the order of the checks. A known tool with a "task" member is refused
  // for the task, but an unknown tool with one is still "tool not found", so the name is looked up
  // first. Leaving out "arguments" gives the same error as an empty object.
  const Case cases[] = {
      {R"({"name":"SEARCH_NOTES","arguments":{}})", -32602, "tool not found"},
      {R"({"name":"read_note"})", -32602, "failed to deserialize parameters: missing field `path`"},
      {R"({"name":"read_note","arguments":{}})", -32602, "failed to deserialize parameters: missing field `path`"},
      {R"({"name":"search_notes","arguments":{"limit":5.0}})", -32602,
       "failed to deserialize parameters: invalid type: floating point `5.0`, expected u32"},
      {R"({"name":"list_tags","arguments":{},"task":{}})", -32602, "Tool does not support task-based invocation"},
      {R"({"name":"no_such_tool","task":{}})", -32602, "tool not found"},
  };
  for (const auto& c : cases) {
    const auto outcome = server_.call_tool(json(c.params));
    ASSERT_FALSE(outcome) << c.params;
    EXPECT_EQ(outcome.error().code, c.code) << c.params;
    EXPECT_EQ(outcome.error().message, c.message) << c.params;
  }
  // Tools without arguments ignore whatever arrives: the call gets past decoding and
  // fails only inside, on the test state's empty database.
  const auto outcome = server_.call_tool(json(R"({"name":"list_tags","arguments":{"limit":"x","deep":[1,2]}})"));
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().code, -32603);
}

TEST_F(VaultMcpTest, AnUnknownToolIsNamedInTheLogOnly) {
  auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(16);
  // Another test in the same process may already have caused this logger to be registered, and
  // registering a name twice throws. So an existing logger only gets the extra sink.
  auto logger = spdlog::get("vantorel_mcp");
  if (!logger) {
    logger = std::make_shared<spdlog::logger>("vantorel_mcp", sink);
    spdlog::register_logger(logger);
  } else {
    logger->sinks().push_back(sink);
  }
  logger->set_level(spdlog::level::trace);
  // The raw string holds a JSON escape, so after parsing the tool name contains a real line feed.
  const auto outcome = server_.call_tool(json(R"({"name":"Search_Notes\nforged line","arguments":{}})"));
  // Detached before the assertions, since a failing ASSERT returns at once and would leave the
  // sink on the shared logger.
  std::erase(logger->sinks(), sink);

  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().code, -32602);
  EXPECT_EQ(outcome.error().message, "tool not found");
  const auto lines = sink->last_formatted();
  ASSERT_EQ(lines.size(), 1u);
  // Quoted and escaped: the client's text cannot start a log line of its own.
  EXPECT_NE(lines[0].find(R"(tool not found: "Search_Notes\nforged line")"), std::string::npos) << lines[0];
}

TEST_F(VaultMcpTest, UndeclaredCapabilitiesGetDefaultAnswers) {
  EXPECT_EQ(to_wire(*request("ping")), "{}");
  EXPECT_EQ(to_wire(*request("prompts/list")), R"({"prompts":[]})");
  EXPECT_EQ(to_wire(*request("resources/list")), R"({"resources":[]})");
  EXPECT_EQ(to_wire(*request("resources/templates/list")), R"({"resourceTemplates":[]})");
  // Unlike the list methods above, which answer with empty lists, these fail with -32601, the
  // JSON-RPC code for an unknown method.
  for (const char* method : {"prompts/get", "resources/read", "completion/complete", "logging/setLevel", "x/y"}) {
    const auto outcome = request(method, "{}");
    ASSERT_FALSE(outcome) << method;
    EXPECT_EQ(outcome.error().code, -32601) << method;
  }
}

}  // namespace
}  // namespace vantorel_mcp::server
