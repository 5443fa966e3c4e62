// Tests of JSON-RPC parsing and of the session's handshake rules
#include <gtest/gtest.h>

#include <string>

#include "test_state.hpp"
#include "vantorel_mcp/jsonrpc.hpp"
#include "vantorel_mcp/mcp_session.hpp"

namespace vantorel_mcp {
namespace {

using vantorel_mcp::testing::json;

// Each refusal is compared as the whole wire text, so key order, code, message and echoed id are
// all fixed. The id comes back once it has been read as valid ("a", 2, 3, 4) and is null when the
// text does not parse, is no object, or holds a bad id such as 1.5.
TEST(JsonRpcParse, RefusalsAreCompleteErrorResponses) {
  struct Case {
    std::string text;
    const char* reply;
  };
  // The second text is a JSON string holding the byte 0xFF, which no UTF-8 text may contain, so it
  // counts as a parse error. The last one has 100000 open brackets and no closing one, yet the
  // reply is about nesting: depth is judged before the missing brackets are noticed. Wrong params
  // get -32602, while the other faults of shape get -32600.
  const Case cases[] = {
      {"{", R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error"}})"},
      {"\"\xff\"", R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error"}})"},
      {"5", R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid Request"}})"},
      {R"([{"jsonrpc":"2.0","id":1,"method":"ping"}])",
       R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid Request: batch messages are not supported"}})"},
      {R"({"jsonrpc":"1.0","id":"a","method":"ping"})",
       R"({"jsonrpc":"2.0","id":"a","error":{"code":-32600,"message":"Invalid Request: jsonrpc must be \"2.0\""}})"},
      {R"({"jsonrpc":"2.0","id":1.5,"method":"ping"})",
       R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid Request: id must be a string or an integer"}})"},
      {R"({"jsonrpc":"2.0","id":2,"method":7})",
       R"({"jsonrpc":"2.0","id":2,"error":{"code":-32600,"message":"Invalid Request: method must be a string"}})"},
      {R"({"jsonrpc":"2.0","id":3,"method":"tools/list","params":[1]})",
       R"({"jsonrpc":"2.0","id":3,"error":{"code":-32602,"message":"Invalid params: params must be an object"}})"},
      {R"({"jsonrpc":"2.0","id":4})", R"({"jsonrpc":"2.0","id":4,"error":{"code":-32600,"message":"Invalid Request"}})"},
      {std::string(100000, '['),
       R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid Request: message nested too deeply"}})"},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_message(c.text);
    // An assertion rather than an expectation, because parsed.error() on the next line needs a
    // failed result. Sixty characters of the text are enough to tell the cases apart and keep the
    // long one out of the log.
    ASSERT_FALSE(parsed) << c.text.substr(0, 60);
    EXPECT_EQ(to_wire(parsed.error()), c.reply) << c.text.substr(0, 60);
  }
}

TEST(JsonRpcParse, LimitsApplyBeforeParsing) {
  MessageLimits limits;
  limits.max_bytes = 64;
  limits.max_values = 10;
  // 65 spaces are one byte over the limit and hold no JSON value, so getting the size message
  // instead of "Parse error" shows that the length is checked first.
  const auto too_long = parse_message(std::string(65, ' '), limits);
  ASSERT_FALSE(too_long);
  EXPECT_EQ(too_long.error()["error"]["message"], "Invalid Request: message too large");
  // This text is 28 bytes long, well within 64, but its 12 numbers exceed the limit of 10 values.
  // The array would otherwise be refused as a batch, so the value limit comes before that check
  // too.
  const auto too_many = parse_message("[1,2,3,4,5,6,7,8,9,10,11,12]", limits);
  ASSERT_FALSE(too_many);
  EXPECT_EQ(too_many.error()["error"]["message"], "Invalid Request: message too large");
  // Brackets and commas inside strings are text, not structure.
  limits.max_bytes = 1024;
  // The limit of 10 values still holds here. The escaped quote must not end the string for the
  // counter, or the brackets after it would be taken as structure.
  EXPECT_TRUE(parse_message(R"({"jsonrpc":"2.0","method":"x","params":{"a":"[[[[,,,,,,,,,,,\"[[["}})", limits));
}

// The kind follows from the members present: method with id is a request, method without id a
// notification, and id with a result but no method a response.
TEST(JsonRpcParse, SortsMessagesByKind) {
  const auto request = parse_message(R"({"jsonrpc":"2.0","id":"r1","method":"tools/list","params":{"cursor":"c"}})");
  ASSERT_TRUE(request);
  EXPECT_EQ(request->kind, MessageKind::Request);
  EXPECT_EQ(request->id, "r1");
  EXPECT_EQ(request->params["cursor"], "c");

  // A request with params that are no object is refused, but a notification gets no reply in
  // JSON-RPC, so here params of 5 are let through.
  const auto notification = parse_message(R"({"jsonrpc":"2.0","method":"notifications/initialized","params":5})");
  ASSERT_TRUE(notification);
  EXPECT_EQ(notification->kind, MessageKind::Notification);

  const auto response = parse_message(R"({"jsonrpc":"2.0","id":9,"result":{}})");
  ASSERT_TRUE(response);
  EXPECT_EQ(response->kind, MessageKind::Response);
}

class McpSessionTest : public vantorel_testing::TempHomeTest {
 protected:
  // The base class is constructed before this member and destroyed after it, so temp_home_
  // outlives the session built on it.
  McpSession session_{server::VaultMcp(vantorel_mcp::testing::make_state(temp_home_))};

  // Stands in for a transport: a text that fails to parse is answered from the parse error without
  // reaching the session. An empty string means that the session had nothing to reply.
  std::string send(std::string_view text) {
    auto parsed = parse_message(text);
    if (!parsed) return to_wire(parsed.error());
    auto reply = session_.handle(*parsed);
    return reply ? to_wire(*reply) : "";
  }
};

// The steps build on one session, so their order matters: tools/list is refused first, and the
// same method succeeds at the end because initialize came in between.
TEST_F(McpSessionTest, OnlyPingAndInitializeBeforeTheHandshake) {
  EXPECT_EQ(send(R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})"),
            R"({"jsonrpc":"2.0","id":1,"error":{"code":-32600,"message":"Invalid Request: send initialize first"}})");
  EXPECT_EQ(send(R"({"jsonrpc":"2.0","id":2,"method":"ping"})"), R"({"jsonrpc":"2.0","id":2,"result":{}})");
  EXPECT_FALSE(session_.initialized());

  const Json init = json(send(R"({"jsonrpc":"2.0","id":3,"method":"initialize","params":)"
                              R"({"protocolVersion":"2025-11-25","capabilities":{},"clientInfo":{"name":"c","version":"1"}}})"));
  // The client asked for another protocol version; the server answers with the one it speaks
  // instead of refusing the request.
  EXPECT_EQ(init["result"]["protocolVersion"], "2024-11-05");
  // The initialize request alone flips this state; the notifications/initialized message is sent
  // further down.
  EXPECT_TRUE(session_.initialized());
  EXPECT_EQ(session_.client_info()["name"], "c");

  EXPECT_EQ(send(R"({"jsonrpc":"2.0","method":"notifications/initialized"})"), "");
  // The session asked the client nothing, so this response matches no request; it is swallowed
  // without an error.
  EXPECT_EQ(send(R"({"jsonrpc":"2.0","id":4,"result":{}})"), "");
  // The number of tools offered is fixed here, so adding or removing a tool means changing it.
  EXPECT_EQ(json(send(R"({"jsonrpc":"2.0","id":5,"method":"tools/list"})"))["result"]["tools"].size(), 21u);
}

TEST_F(McpSessionTest, FailedRequestsLeaveTheSessionServing) {
  // Empty params are enough to open the session: the errors expected below are those of the calls
  // themselves, not "send initialize first".
  send(R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{}})");
  // The call has no arguments member at all, and is still reported as lacking the first required
  // field, with the code for invalid params.
  EXPECT_EQ(send(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"read_note"}})"),
            R"({"jsonrpc":"2.0","id":1,"error":{"code":-32602,"message":)"
            R"("failed to deserialize parameters: missing field `path`"}})");
  // The test state's database has no tables: the tool fails inside, as an internal error.
  EXPECT_EQ(json(send(R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"list_tags"}})"))["error"]["code"],
            -32603);
  EXPECT_EQ(send(R"({"jsonrpc":"2.0","id":3,"method":"nope"})"),
            R"({"jsonrpc":"2.0","id":3,"error":{"code":-32601,"message":"Method not found"}})");
  // After a bad argument, a failing tool and an unknown method, an ordinary reply shows that none
  // of them closed or reset the session.
  EXPECT_EQ(send(R"({"jsonrpc":"2.0","id":4,"method":"ping"})"), R"({"jsonrpc":"2.0","id":4,"result":{}})");
}

}  // namespace
}  // namespace vantorel_mcp
