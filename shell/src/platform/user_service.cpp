// The systemd user unit that keeps the MCP HTTP server running, and the child
// programs (systemctl) that install and remove it.
#include "vantorel_lib/user_service.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "vantorel_core/path_text.hpp"
#include "vantorel_core/platform.hpp"

extern char** environ;

namespace vantorel_lib::user_service {

namespace fs = std::filesystem;

namespace {

// Five bytes hold the backslash, the x, two digits and the terminator: 0x1b becomes \x1b.
std::string hex_escape(unsigned char byte) {
  char buffer[5];
  std::snprintf(buffer, sizeof buffer, "\\x%02x", byte);
  return buffer;
}

}  // namespace

std::string unit_name() { return std::string(kServiceLabel) + ".service"; }

std::optional<fs::path> unit_path() {
  auto config = vantorel_core::platform::user_config_dir();
  if (!config) return std::nullopt;
  return *config / "systemd" / "user" / unit_name();
}

// Quotes one ExecStart argument so that systemd reads back exactly the given text. It expands %
// specifiers and $ variables even inside quotes, so both are doubled: /a b/50%$x becomes "/a
// b/50%%$$x". Bytes from 0x80 up pass unchanged, which keeps UTF-8 intact.
std::string quote_unit_argument(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '%': out += "%%"; break;
      case '$': out += "$$"; break;
      default:
        if (byte < 0x20 || byte == 0x7f) {
          out += hex_escape(byte);
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
  return out;
}

// For settings that take the rest of the line as a path, where quotes and backslash escapes would
// be read literally. Only % needs doubling: "50% log" becomes "50%% log". A path that cannot be
// written this way gives nullopt.
std::optional<std::string> escape_unit_path(std::string_view text) {
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Such a setting is not unescaped: a control character could only end the line.
    if (byte < 0x20 || byte == 0x7f) return std::nullopt;
    if (c == '%') out.push_back('%');
    out.push_back(c);
  }
  if (out.ends_with('\\')) return std::nullopt;  // would continue onto the next line
  return out;
}

// Pass exe and vault as plain text, since they are quoted here, but the log file as
// escape_unit_path returned it. Escaping the first two beforehand would double their escapes.
std::string render_unit(std::string_view exe, std::string_view vault, std::string_view escaped_log_file) {
  std::string exec = "ExecStart=";
  const std::string_view args[] = {exe, "mcp", "--vault", vault, "--http", kBindAddress};
  for (std::size_t i = 0; i < std::size(args); ++i) {
    if (i > 0) exec.push_back(' ');
    exec += quote_unit_argument(args[i]);
  }
  return "[Unit]\n"
         "Description=Vantorel MCP server (streamable HTTP)\n"
         "\n"
         "[Service]\n" +
         exec +
         "\n"
         "Restart=always\n"
         "StandardError=append:" +
         std::string(escaped_log_file) +
         "\n"
         "\n"
         "[Install]\n"
         "WantedBy=default.target\n";
}

// Makes sure the log file exists and can be appended to, then returns its path. Earlier content is
// kept.
vantorel_storage::Expected<fs::path, std::string> prepare_log_file(const fs::path& data_root) {
  const fs::path folder = data_root / "logs";
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return vantorel_storage::unexpected("mkdir " + vantorel_core::path_text::display(folder) + ": " + ec.message());
  const fs::path file = folder / "mcp-http.log";
  // O_NOFOLLOW makes the open fail if the file itself is a symbolic link. Mode 0600 applies only
  // when the file is created; an existing one keeps its permissions.
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    return vantorel_storage::unexpected("open " + vantorel_core::path_text::display(file) + ": " +
                                        std::error_code(errno, std::generic_category()).message());
  }
  ::close(fd);
  return file;
}

// Runs a program found through PATH, waits for it to end and collects its standard error. argv
// must hold at least the program name. The error result covers only a failed pipe or start; a
// program that runs and fails is an ordinary outcome with its exit status.
vantorel_storage::Expected<ChildOutcome, std::error_code> run_program(const std::vector<std::string>& argv) {
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return vantorel_storage::unexpected(std::error_code(errno, std::generic_category()));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  // The duplicate on standard error does not inherit close-on-exec, so the child keeps it while
  // both original pipe ends close at exec.
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDERR_FILENO);

  std::vector<char*> args;
  // These pointers refer to the strings in argv, which therefore must not change until the spawn
  // returns.
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[1]);
  if (spawned != 0) {
    ::close(pipe_fds[0]);
    // posix_spawnp returns its error number instead of setting errno.
    return vantorel_storage::unexpected(std::error_code(spawned, std::generic_category()));
  }

  std::string error_bytes;
  char buffer[4096];
  // Reads to end of file, which comes only when every write end is closed; that is why the parent
  // closed its own copy above. Reading must come before waitpid, or a child that fills the pipe
  // would block while we wait for it to exit.
  for (;;) {
    const ssize_t n = ::read(pipe_fds[0], buffer, sizeof buffer);
    if (n > 0) {
      error_bytes.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  ::close(pipe_fds[0]);
  int wait_status = 0;
  // A signal can interrupt the wait; trying again avoids leaving the child unreaped.
  while (::waitpid(pid, &wait_status, 0) < 0 && errno == EINTR) {
  }
  ChildOutcome outcome;
  // An exit code is passed on as it is, 3 as 3; a child killed by a signal has none and gives -1.
  outcome.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
  outcome.standard_error = vantorel_core::path_text::lossy_utf8(error_bytes);
  return outcome;
}

}  // namespace vantorel_lib::user_service
