// Tests of the stdio transport: line per reply, bad input, concurrent tool calls
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "test_state.hpp"
#include "vantorel_mcp/stdio_transport.hpp"

namespace vantorel_mcp {
namespace {

using vantorel_mcp::testing::json;

// Runs serve_stdio over string streams instead of the real standard streams. Each test joins its
// messages into one input text, and run() serves it to the end and parses each output line as one
// reply. This opening message matters because a session that ends without an initialize counts as
// failed. Its id is 0, which lets tests tell its reply from those to later requests.
constexpr const char* kInitialize =
    R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-11-25",)"
    R"("capabilities":{},"clientInfo":{"name":"test","version":"1"}}})";

class StdioTransportTest : public vantorel_testing::TempHomeTest {
 protected:
  server::VaultMcp server_{vantorel_mcp::testing::make_state(temp_home_)};

  // Runs the transport over the input; every output line must be one JSON message.
  std::vector<Json> run(const std::string& input, bool expect_success, StdioOptions options = {}) {
    std::istringstream in(input);
    std::ostringstream out;
    const auto outcome = serve_stdio(server_, in, out, options);
    EXPECT_EQ(static_cast<bool>(outcome), expect_success);
    // A failed run must also say why: an empty error text counts as a test failure.
    if (!outcome) {
      EXPECT_FALSE(outcome.error().empty());
    }
    std::vector<Json> replies;
    std::istringstream lines(out.str());
    for (std::string line; std::getline(lines, line);) replies.push_back(json(line));
    // getline also accepts a last line without a terminator, so the final line feed needs its own
    // check.
    EXPECT_TRUE(out.str().empty() || out.str().back() == '\n');
    return replies;
  }
};

TEST_F(StdioTransportTest, AnswersEachRequestOnItsOwnLine) {
  // Four messages but three replies: the notification has no id and is not answered. Its CRLF
  // ending and the blank line after it must not produce an error reply either.
  const std::string input = std::string(kInitialize) + "\n" +
                            R"({"jsonrpc":"2.0","method":"notifications/initialized"})" "\r\n\n" +
                            R"({"jsonrpc":"2.0","id":"l","method":"tools/list"})" "\n" +
                            R"({"jsonrpc":"2.0","id":7,"method":"ping"})";  // last line without a line feed
  const auto replies = run(input, true);
  ASSERT_EQ(replies.size(), 3u);
  EXPECT_EQ(replies[0]["result"]["protocolVersion"], "2024-11-05");
  EXPECT_EQ(replies[1]["id"], "l");
  EXPECT_EQ(replies[1]["result"]["tools"].size(), 21u);
  EXPECT_EQ(to_wire(replies[2]), R"({"jsonrpc":"2.0","id":7,"result":{}})");
}

TEST_F(StdioTransportTest, EndOfInputBeforeInitializeFails) {
  EXPECT_TRUE(run("", false).empty());
  const auto replies = run(R"({"jsonrpc":"2.0","id":1,"method":"ping"})" "\n", false);
  // The ping is answered even before initialize, yet the run as a whole still fails.
  ASSERT_EQ(replies.size(), 1u);
}

TEST_F(StdioTransportTest, BadInputIsAnsweredAndServingGoesOn) {
  StdioOptions options;
  // Small enough for the 4096-byte line to be refused, while the initialize message and the other
  // lines still fit.
  options.limits.max_bytes = 512;
  const std::string input = "{not json\n" + std::string(4096, 'x') + "\n" + std::string(kInitialize) + "\n" +
                            "[]\n" + R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"x"}})" "\n";
  const auto replies = run(input, true, options);
  // One reply per line, in input order: unparsable text, oversized line, initialize, empty array,
  // unknown tool. The two errors before initialize do not stop the session from starting.
  ASSERT_EQ(replies.size(), 5u);
  EXPECT_EQ(replies[0]["error"]["code"], -32700);
  EXPECT_EQ(replies[1]["error"]["message"], "Invalid Request: message too large");
  EXPECT_EQ(replies[2]["id"], 0);
  EXPECT_EQ(replies[3]["error"]["code"], -32600);
  EXPECT_EQ(to_wire(replies[4]), R"({"jsonrpc":"2.0","id":2,"error":{"code":-32602,"message":"tool not found"}})");
}

TEST_F(StdioTransportTest, EveryConcurrentToolCallIsAnsweredBeforeReturning) {
  std::string input = std::string(kInitialize) + "\n";
  for (int i = 1; i <= 50; ++i) {
    input += R"({"jsonrpc":"2.0","id":)" + std::to_string(i) +
             R"(,"method":"tools/call","params":{"name":"read_note","arguments":{}}})" "\n";
  }
  const auto replies = run(input, true);
  ASSERT_EQ(replies.size(), 51u);
  // Keyed by id because concurrent calls may finish in any order. A repeated id would overwrite
  // its entry, so 51 replies and 50 keys together show that each call was answered exactly once.
  std::map<int, std::string> by_id;
  for (const auto& reply : replies) {
    if (reply["id"] != 0) by_id[reply["id"].get<int>()] = reply["error"]["message"];
  }
  ASSERT_EQ(by_id.size(), 50u);
  EXPECT_EQ(by_id[50], "failed to deserialize parameters: missing field `path`");
}

}  // namespace
}  // namespace vantorel_mcp
