// The official MCP client driving the real program over stdio and over HTTP
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "headless_support.hpp"
#include "vantorel_testing/temp_home.hpp"

// The official MCP TypeScript client (test-only npm tools) drives the real program
// over standard input/output and over streamable HTTP with the bearer token.
namespace {

const std::filesystem::path kScripts = std::filesystem::path(VANTOREL_SOURCE_DIR) / "crates/vantorel-mcp/tests/e2e";
const std::filesystem::path kSdk =
    std::filesystem::path(VANTOREL_SOURCE_DIR) / "testing/npm/node_modules/@modelcontextprotocol/sdk";

bool node_available() { return std::system("node --version >/dev/null 2>&1") == 0; }

struct NodeRun {
  int status = -1;
  std::string output;
};

NodeRun run_node(const std::string& script, const std::filesystem::path& vault) {
  const std::string command = "node " + (kScripts / script).string() + " " + VANTOREL_BINARY + " '" +
                              vault.string() + "' 2>&1";
  NodeRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) run.output.append(buffer, n);
  const int raw = pclose(pipe);
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return run;
}

class SdkClientTest : public ::testing::TestWithParam<const char*> {};

}  // namespace

TEST_P(SdkClientTest, OfficialClientDrivesTheServer) {
  if (!node_available() || !std::filesystem::exists(kSdk)) GTEST_SKIP() << "node or the MCP SDK is not installed";
  vantorel_testing::TempHome home;
  // The SDK's stdio transport passes only a few variables (HOME among them) to the
  // server, so the data root must follow from HOME alone.
  unsetenv("XDG_DATA_HOME");
  const auto vault = headless_support::prepare_vault(home);
  const auto run = run_node(GetParam(), std::filesystem::canonical(vault));
  EXPECT_EQ(run.status, 0) << run.output;
}

INSTANTIATE_TEST_SUITE_P(Transports, SdkClientTest, ::testing::Values("stdio_client.mjs", "http_client.mjs"),
                         [](const auto& param_info) { return std::string(param_info.param).substr(0, 4); });
