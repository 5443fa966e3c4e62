/*
 * Runs the program as a child process for tests and prepares a vault folder for it to work on. A
 * test can pass the folder from prepare_vault in the arguments of run_with_input, then split the
 * output in the returned Exchange with lines_as_json. Input and both outputs move at the same
 * time, on two helper threads and the calling one, so that a full pipe cannot stall the exchange.
 * The exit status is collected only after both outputs have ended.
 */
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include "vantorel_core/db.hpp"
#include "vantorel_core/indexer.hpp"
#include "vantorel_core/workspace.hpp"
#include "vantorel_testing/temp_home.hpp"

extern char** environ;

namespace headless_support {

struct Exchange {
  // Stays -1 when the program could not be started, and is also -1 when a signal ended it.
  int status = -1;
  std::string out;
  std::string err;
};

// Runs the program with `input` on its standard input and collects both outputs.
inline Exchange run_with_input(const std::vector<std::string>& args, const std::string& input) {
  int in_pipe[2], out_pipe[2], err_pipe[2];
  // Close-on-exec keeps the child from inheriting the parent's pipe ends. With its own copy of the
  // input's write end it would never see the end of input. The descriptors made by dup2 do not
  // carry the flag and stay open.
  if (pipe2(in_pipe, O_CLOEXEC) || pipe2(out_pipe, O_CLOEXEC) || pipe2(err_pipe, O_CLOEXEC)) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  std::vector<std::string> full = {VANTOREL_BINARY};
  full.insert(full.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers refer into the strings of full, which must not change until the spawn is done.
  for (auto& a : full) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, VANTOREL_BINARY, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must give up the child's ends: while it held a write end, the reads below would
  // never report the end of output.
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  Exchange result;
  if (spawned != 0) return result;
  std::thread writer([&] {
    std::size_t done = 0;
    while (done < input.size()) {
      // A write may take only part of the input, so the loop goes on from what was accepted.
      const ssize_t n = write(in_pipe[1], input.data() + done, input.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    // Closing is what tells the child that its input has ended.
    close(in_pipe[1]);
  });
  auto drain = [](int fd, std::string& into) {
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) into.append(buffer, static_cast<std::size_t>(n));
    close(fd);
  };
  // If standard error were read only after standard output, a child blocked on a full error pipe
  // would never finish its output.
  std::thread err_reader([&] { drain(err_pipe[0], result.err); });
  drain(out_pipe[0], result.out);
  err_reader.join();
  writer.join();
  int raw = 0;
  waitpid(pid, &raw, 0);
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return result;
}

// Skips empty lines and accepts a last line without a newline: "{}\n\n[]" gives two messages. Text
// that is not JSON throws.
inline std::vector<nlohmann::json> lines_as_json(const std::string& text) {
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


// Prepares a vault the way the desktop application's opening leaves it: workspace
// folder, manifest, migrated and scanned database.
inline std::filesystem::path prepare_vault(const vantorel_testing::TempHome& home) {
  const auto vault = home.make_dir("vault");
  vantorel_testing::write_file(vault / "Welcome.md", "# Welcome\nHello [[Other]] #intro\n");
  vantorel_testing::write_file(vault / "Other.md", "Some other note\n");
  auto workspace = vantorel_core::workspace::Workspace::resolve(std::filesystem::canonical(vault));
  EXPECT_TRUE(workspace);
  EXPECT_TRUE(workspace->create_folders());
  EXPECT_TRUE(workspace->write_manifest(1700000000000));
  auto pool = vantorel_core::db::open_pool(*workspace);
  EXPECT_TRUE(pool);
  // The tables must exist before the scan can fill them.
  EXPECT_TRUE(vantorel_core::db::migrate(*pool));
  EXPECT_TRUE(vantorel_core::indexer::full_scan(*pool, std::filesystem::canonical(vault)));
  return vault;
}

}  // namespace headless_support
