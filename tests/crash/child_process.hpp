#pragma once

// A program started with pipes on its standard input and output, read line by line
// with deadlines, and killed with SIGKILL on demand (or when the object goes away).

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace crash_test {

class ChildProcess {
 public:
  // Standard error goes to `stderr_file` (appended) so that a failure can show it.
  static std::optional<ChildProcess> start(const std::vector<std::string>& argv, const std::string& stderr_file);

  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&&) = delete;
  ChildProcess(const ChildProcess&) = delete;
  ~ChildProcess();

  bool send(std::string_view text);
  void close_input();
  // The next line of standard output without its line feed; nothing on end of output
  // or when the deadline passes first.
  std::optional<std::string> read_line(std::chrono::milliseconds deadline);
  // Everything left on standard output until it ends, then the exit status (-1 when
  // killed by a signal).
  int finish(std::string& rest_of_output);
  void kill_now();

 private:
  ChildProcess(pid_t pid, int input, int output) : pid_(pid), input_(input), output_(output) {}
  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  std::string pending_;
};

}  // namespace crash_test
