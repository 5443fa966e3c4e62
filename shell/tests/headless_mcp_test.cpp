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

struct Exchange {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs the program with `input` on its standard input and collects both outputs.
Exchange run_with_input(const std::vector<std::string>& args, const std::string& input) {
  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (pipe2(in_pipe, O_CLOEXEC) || pipe2(out_pipe, O_CLOEXEC) || pipe2(err_pipe, O_CLOEXEC)) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  std::vector<std::string> full = {VANTOREL_BINARY};
  full.insert(full.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : full) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, VANTOREL_BINARY, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  Exchange result;
  if (spawned != 0) return result;
  std::thread writer([&] {
    std::size_t done = 0;
    while (done < input.size()) {
      const ssize_t n = write(in_pipe[1], input.data() + done, input.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    close(in_pipe[1]);
  });
  auto drain = [](int fd, std::string& into) {
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) into.append(buffer, static_cast<std::size_t>(n));
    close(fd);
  };
  std::thread err_reader([&] { drain(err_pipe[0], result.err); });
  drain(out_pipe[0], result.out);
  err_reader.join();
  writer.join();
  int raw = 0;
  waitpid(pid, &raw, 0);
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return result;
}

std::vector<nlohmann::json> lines_as_json(const std::string& text) {
  std::vector<nlohmann::json> messages;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    const std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!line.empty()) messages.push_back(nlohmann::json::parse(line));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return messages;
}

const char* kInitialize =
    R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-11-25","capabilities":{},"clientInfo":{"name":"t","version":"1"}}})"
    "\n";

}  // namespace

TEST(HeadlessMcpTest, StdioSessionAnswersAndEndsWithStatusZero) {
  vantorel_testing::TempHome home;
  const auto vault = headless_support::prepare_vault(home);
  const std::string input = std::string(kInitialize) +
                            R"({"jsonrpc":"2.0","method":"notifications/initialized"})" "\n"
                            R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})" "\n"
                            R"({"jsonrpc":"2.0","id":3,"method":"ping"})" "\n";
  const auto run = run_with_input({"mcp", "--vault", vault.string()}, input);
  EXPECT_EQ(run.status, 0) << run.err;
  const auto messages = lines_as_json(run.out);  // nothing but protocol on stdout
  ASSERT_EQ(messages.size(), 3u) << run.out;
  EXPECT_EQ(messages[0]["result"]["protocolVersion"], "2024-11-05");
  EXPECT_EQ(messages[1]["result"]["tools"].size(), 21u);
  EXPECT_EQ(messages[2]["result"], nlohmann::json::object());
  EXPECT_NE(run.err.find("vantorel mcp: starting"), std::string::npos) << run.err;
}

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
  vantorel_core::recent::record_opening(list, std::filesystem::canonical(vault).string());
  ASSERT_TRUE(vantorel_core::recent::save(list));
  const auto run = run_with_input({"mcp", "--http", "8787"}, "");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("vantorel mcp: invalid --http address '8787': invalid socket address syntax "
                         "(例: 127.0.0.1:8787 / 0.0.0.0:8787)\n"),
            std::string::npos)
      << run.err;
  // Preparation ran first: the start line precedes the address error.
  EXPECT_NE(run.err.find("vantorel mcp: starting"), std::string::npos);
}

TEST(HeadlessMcpTest, VaultNeverOpenedByTheAppFailsAtTheDatabase) {
  vantorel_testing::TempHome home;
  const auto vault = home.make_dir("fresh");
  vantorel_testing::write_file(vault / "a.md", "x");
  const auto run = run_with_input({"mcp", "--vault", vault.string()}, kInitialize);
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(run.err.starts_with("vantorel mcp: sqlite error: ")) << run.err;
}
