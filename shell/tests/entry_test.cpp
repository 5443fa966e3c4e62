// Tests of the program's entry: mode switch, option scan, headless failures, crash records
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <thread>

#include "vantorel_lib/entry.hpp"
#include "vantorel_lib/headless_mcp_options.hpp"
#include "vantorel_lib/panic_log.hpp"
#include "vantorel_testing/temp_home.hpp"

using vantorel_lib::Mode;
using vantorel_lib::mcp_stdio::scan_option;

// Checks how the program starts and how it ends: which mode the arguments select, how an option's
// value is found, what a headless start without a vault prints, and what a crash leaves behind.
// The mode and option tests call functions directly with tables of arguments. The headless test
// runs the built program through a shell, and the crash test lets a child process die and then
// reads its log from the parent.
TEST(ModeSwitchTest, OnlyMcpAsFirstArgumentIsHeadless) {
  const struct {
    std::vector<std::string> argv;
    Mode mode;
  } cases[] = {
      {{"vantorel"}, Mode::Desktop},
      {{"vantorel", "mcp"}, Mode::Headless},
      {{"vantorel", "mcp", "--vault", "x"}, Mode::Headless},
      {{"vantorel", "MCP"}, Mode::Desktop},
      {{"vantorel", "--mcp"}, Mode::Desktop},
      {{"vantorel", "open", "mcp"}, Mode::Desktop},
  };
  for (const auto& c : cases) EXPECT_EQ(vantorel_lib::choose_mode(c.argv), c.mode);
}

// The token after a bare option is taken as its value even if it looks like an option, so `--vault
// --http` yields `--http`. `--vault=` yields an empty string, which is distinct from the nullopt
// of an absent option or one with nothing after it.
TEST(OptionScanTest, FirstOccurrenceBareOrJoined) {
  using Args = std::vector<std::string>;
  const struct {
    Args args;
    std::optional<std::string> vault;
  } cases[] = {
      {{}, std::nullopt},
      {{"--vault"}, std::nullopt},
      {{"--vault="}, std::string()},
      {{"--vault", "a", "--vault", "b"}, "a"},
      {{"--vault=a", "--vault", "b"}, "a"},
      {{"--vault", "--http", "127.0.0.1:8787"}, "--http"},
      {{"--verbose", "--vault", "v"}, "v"},
      {{"--vaults=x"}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(scan_option(c.args, "--vault"), c.vault);
  // Each scan is independent: `--http` still finds its address here although the scan for
  // `--vault` took the word `--http` as a value.
  EXPECT_EQ(scan_option({"--vault", "--http", "127.0.0.1:8787"}, "--http"), "127.0.0.1:8787");
}

namespace {

struct RunResult {
  // Stays -1 when the program could not be started or did not exit normally; real exit codes run
  // from 0 to 255, so the two cannot be confused.
  int status = -1;
  std::string output;
};

// The arguments reach the shell unquoted, so a caller has to quote spaces and special characters.
// Standard error is merged into the output, and input comes from /dev/null so that the program
// meets end of file instead of waiting on a terminal.
RunResult run_program(const std::string& arguments) {
  RunResult result;
  const std::string command = std::string(VANTOREL_BINARY) + " " + arguments + " 2>&1 </dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) result.output.append(buffer, n);
  // pclose waits for the program to end, so it comes after the output is read to its end; a
  // program still writing to a full pipe could not finish. Its result is a wait status that must
  // be unpacked to get the exit code.
  const int raw = pclose(pipe);
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return result;
}

}  // namespace

TEST(HeadlessEntryTest, NoVaultAnywhereFailsWithExitOne) {
  // Created before the run because the program inherits this environment and must find no
  // previously opened vault there.
  vantorel_testing::TempHome home;
  const auto run = run_program("mcp");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output,
            "vantorel mcp: no vault specified: pass --vault <path>, or open a vault in the Vantorel app first\n");
}

// The version itself is not fixed: the first check stops after `(v` and the second resumes at the
// closing bracket.
TEST(PanicLogTest, RecordLayout) {
  const std::string record = vantorel_lib::format_panic_record("2025-03-09 14:05:07.123", "boom", "0: frame\n");
  EXPECT_TRUE(record.starts_with("==== panic @ 2025-03-09 14:05:07.123 (v"));
  EXPECT_NE(record.find(") ====\nboom\n--- backtrace ---\n0: frame\n"), std::string::npos);
  EXPECT_TRUE(record.ends_with("\n\n"));
}

// ASSERT_EXIT runs the block in a child process, so neither the installed logger nor the abort
// affects this one, while the log file remains on disk to be read here. Death by SIGABRT is
// required so that writing the record does not turn a crash into a normal exit.
TEST(PanicLogTest, CrashAppendsOneRecordAndStillAborts) {
  vantorel_testing::TempHome home;
  const auto log = home.data_home() / "Vantorel" / "logs" / "panic.log";
  ASSERT_EQ(vantorel_lib::panic_log_location(), log);
  // The logs folder does not exist yet: the first crash creates it.
  ASSERT_EXIT(
      {
        vantorel_lib::install_panic_logger(vantorel_lib::panic_log_location());
        // An exception escaping a thread ends the process through std::terminate.
        std::thread([] { throw std::runtime_error("deliberate crash"); }).join();
      },
      ::testing::KilledBySignal(SIGABRT), "deliberate crash");
  const std::string content = vantorel_testing::read_file(log);
  EXPECT_TRUE(content.starts_with("==== panic @ "));
  EXPECT_NE(content.find("deliberate crash"), std::string::npos);
  EXPECT_NE(content.find("--- backtrace ---"), std::string::npos);
  EXPECT_TRUE(content.ends_with("\n\n"));
  // Exactly one record despite terminate followed by the abort signal.
  EXPECT_EQ(content.find("==== panic @ ", 1), std::string::npos);
}
