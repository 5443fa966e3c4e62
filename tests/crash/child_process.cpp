// Starting, feeding, reading and killing a test's child programs.
#include "child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

// Runs a child program over two pipes, from spawning it to collecting its exit status. Output is
// read in blocks, and bytes beyond the requested line wait in pending_ for the next read_line or
// for finish. Both finish and kill_now reap the child and reset pid_, so the destructor's own kill
// does nothing after either.
extern char** environ;

namespace crash_test {

std::optional<ChildProcess> ChildProcess::start(const std::vector<std::string>& argv, const std::string& stderr_file) {
  int in_pipe[2], out_pipe[2];
  // Close-on-exec keeps the child from inheriting the parent's pipe ends; holding the write end of
  // its own input, it would never see that input end. The dup2 copies on 0 and 1 lose the flag and
  // survive.
  if (pipe2(in_pipe, O_CLOEXEC) != 0) return std::nullopt;
  if (pipe2(out_pipe, O_CLOEXEC) != 0) {
    close(in_pipe[0]);
    close(in_pipe[1]);
    return std::nullopt;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, stderr_file.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  std::vector<std::string> args = argv;
  std::vector<char*> raw;
  // The pointers lead into args, which must stay unchanged until the spawn.
  for (auto& arg : args) raw.push_back(arg.data());
  raw.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, raw[0], &actions, nullptr, raw.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // If the parent kept the child's output end open, reads would never reach end of output.
  close(in_pipe[0]);
  close(out_pipe[1]);
  if (spawned != 0) {
    close(in_pipe[1]);
    close(out_pipe[0]);
    return std::nullopt;
  }
  // A killed child must not take the test down with SIGPIPE.
  signal(SIGPIPE, SIG_IGN);
  return ChildProcess(pid, in_pipe[1], out_pipe[0]);
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(other.pid_), input_(other.input_), output_(other.output_), pending_(std::move(other.pending_)) {
  // The emptied source must neither kill the child nor close its pipes when destroyed.
  other.pid_ = -1;
  other.input_ = -1;
  other.output_ = -1;
}

ChildProcess::~ChildProcess() {
  kill_now();
  close_input();
  if (output_ >= 0) close(output_);
}

// Blocks while the pipe is full, so long input needs another thread reading the replies.
bool ChildProcess::send(std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = write(input_, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void ChildProcess::close_input() {
  if (input_ >= 0) close(input_);
  input_ = -1;
}

std::optional<std::string> ChildProcess::read_line(std::chrono::milliseconds deadline) {
  const auto until = std::chrono::steady_clock::now() + deadline;
  for (;;) {
    // Buffered lines come first, even with no time left: from "a\nb" this returns "a" and keeps
    // "b".
    if (const auto end = pending_.find('\n'); end != std::string::npos) {
      std::string line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      return line;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd ready{output_, POLLIN, 0};
    const int polled = poll(&ready, 1, static_cast<int>(left.count()));
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) return std::nullopt;
    char buffer[65536];
    const ssize_t n = read(output_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    pending_.append(buffer, static_cast<std::size_t>(n));
  }
}

int ChildProcess::finish(std::string& rest_of_output) {
  // A child that reads until end of input can now exit. Its output is drained before waiting,
  // because a child blocked on a full pipe would never finish.
  close_input();
  rest_of_output = std::move(pending_);
  pending_.clear();
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(output_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    rest_of_output.append(buffer, static_cast<std::size_t>(n));
  }
  int raw = 0;
  while (waitpid(pid_, &raw, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

void ChildProcess::kill_now() {
  // Signalling pid -1 would reach every process the user may signal.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  int raw = 0;
  while (waitpid(pid_, &raw, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
}

}  // namespace crash_test
