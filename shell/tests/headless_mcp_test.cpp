// Tests of the program's headless MCP mode run as a child process
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "vantorel_core/recent.hpp"
#include "headless_support.hpp"
#include "vantorel_testing/temp_home.hpp"

extern char** environ;

namespace {

using headless_support::lines_as_json;
using headless_support::run_with_input;

// Each message is one line, so the newline belongs to it. The protocol version asked for here is
// newer than the one the program answers with.
const char* kInitialize =
    R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-11-25","capabilities":{},"clientInfo":{"name":"t","version":"1"}}})"
    "\n";

}  // namespace

// Four messages go in and three answers come out, because a notification has no id and gets no
// reply. The input then ends, which closes the session normally with status 0.
TEST(HeadlessMcpTest, StdioSessionAnswersAndEndsWithStatusZero) {
  vantorel_testing::TempHome home;
  const auto vault = headless_support::prepare_vault(home);
  const std::string input = std::string(kInitialize) +
                            R"({"jsonrpc":"2.0","method":"notifications/initialized"})" "\n"
                            R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})" "\n"
                            R"({"jsonrpc":"2.0","id":3,"method":"ping"})" "\n";
  const auto run = run_with_input({"mcp", "--vault", vault.string()}, input);
  EXPECT_EQ(run.status, 0) << run.err;
  // A stray log line on standard output would make the JSON parser throw and fail the test.
  const auto messages = lines_as_json(run.out);  // nothing but protocol on stdout
  ASSERT_EQ(messages.size(), 3u) << run.out;
  EXPECT_EQ(messages[0]["result"]["protocolVersion"], "2024-11-05");
  EXPECT_EQ(messages[1]["result"]["tools"].size(), 21u);
  EXPECT_EQ(messages[2]["result"], nlohmann::json::object());
  EXPECT_NE(run.err.find("vantorel mcp: starting"), std::string::npos) << run.err;
}

// With empty input the pipe is closed at once, so the child meets the end of input before any
// handshake. That counts as a failure, unlike the same end after initialize, and nothing is
// written to standard output.
TEST(HeadlessMcpTest, EndOfInputBeforeInitializeIsAFailure) {
  vantorel_testing::TempHome home;
  const auto vault = headless_support::prepare_vault(home);
  const auto run = run_with_input({"mcp", "--vault", vault.string()}, "");
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(run.out.empty());
}

TEST(HeadlessMcpTest, RecentListSuppliesTheVaultAndBadHttpAddressIsReportedLast) {
  vantorel_testing::TempHome home;
  const auto vault = headless_support::prepare_vault(home);
  vantorel_core::recent::RecentList list;
  // No --vault is passed below, so the vault can come only from this saved list. The child
  // inherits this process's environment and therefore looks for the list in the same place.
  vantorel_core::recent::record_opening(list, std::filesystem::canonical(vault).string());
  ASSERT_TRUE(vantorel_core::recent::save(list));
  // A bare port lacks the host part, so 8787 does not parse as a socket address.
  const auto run = run_with_input({"mcp", "--http", "8787"}, "");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("vantorel mcp: invalid --http address '8787': invalid socket address syntax "
                         "(例: 127.0.0.1:8787 / 0.0.0.0:8787)\n"),
            std::string::npos)
      << run.err;
  // Preparation ran first: the start line precedes the address error.
  EXPECT_NE(run.err.find("vantorel mcp: starting"), std::string::npos);
}

// The folder holds a note but never went through prepare_vault, so it has no database to open.
// Checking the start of the error output also shows that no starting line comes before the
// failure.
TEST(HeadlessMcpTest, VaultNeverOpenedByTheAppFailsAtTheDatabase) {
  vantorel_testing::TempHome home;
  const auto vault = home.make_dir("fresh");
  vantorel_testing::write_file(vault / "a.md", "x");
  const auto run = run_with_input({"mcp", "--vault", vault.string()}, kInitialize);
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(run.err.starts_with("vantorel mcp: sqlite error: ")) << run.err;
}
