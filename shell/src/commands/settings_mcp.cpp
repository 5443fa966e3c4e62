// The MCP service settings: the client configuration, the HTTP server's token,
// address and state, and the background service that keeps the server running.
#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <mutex>
#include <shared_mutex>
#include <system_error>

#include <nlohmann/json.hpp>

#include "vantorel_core/atomic_file.hpp"
#include "vantorel_core/mcp_token.hpp"
#include "vantorel_core/path_text.hpp"
#include "vantorel_core/workspace.hpp"
#include "vantorel_lib/command_helpers.hpp"
#include "vantorel_lib/commands.hpp"
#include "vantorel_lib/model_folder.hpp"
#include "vantorel_lib/user_service.hpp"
#include "vantorel_lib/vault_session.hpp"

namespace vantorel_lib::commands {

namespace {

namespace fs = std::filesystem;
namespace mcp_token = vantorel_core::mcp_token;
using vantorel_core::path_text::display;

// The probe, the URL and the serve command all take the port from here, so the running state
// refers to the same port that the user is shown.
constexpr std::uint16_t kMcpHttpPort = 8787;
// A bare name still works in a shell, which looks it up in PATH.
constexpr char kProgramFallback[] = "vantorel";

// The text that the client configuration and the serve command use to start this program: the full
// path where it can be read, else the bare fallback name.
std::string program_text() {
  const auto exe = model_folder::executable_path();
  return exe ? display(*exe) : std::string(kProgramFallback);
}

// The retriable flag separates a step that may succeed when repeated, such as a write or a
// systemctl call, from a state that repeating does not change, such as a missing home directory.
IpcError io(std::string message, bool retriable) { return ipc_error::make_error("Io", std::move(message), retriable); }

// The first IPv4 address of an interface that is not the loopback one.
std::string url_host() {
  // The loopback address stays the answer when the interfaces cannot be listed or none of them
  // qualifies, so callers get a usable host in every case.
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return "127.0.0.1";
  std::string host = "127.0.0.1";
  for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
    // An interface without an address has a null ifa_addr, so that test has to come before the
    // family is read.
    if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET || (entry->ifa_flags & IFF_LOOPBACK)) continue;
    char text[INET_ADDRSTRLEN];
    const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
    if (::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text)) {
      host = text;
      // The first match wins. Leaving the loop instead of the function lets the list be freed on
      // the way out.
      break;
    }
  }
  ::freeifaddrs(list);
  return host;
}

// Whether something accepts a TCP connection on 127.0.0.1 at the port within 300 ms.
bool port_listening() {
  // A non-blocking socket makes connect return at once, so the wait for its result can be bounded
  // by the poll below.
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(kMcpHttpPort);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  // EINPROGRESS means the attempt is still running. Another error, such as a refused connection,
  // is already the final answer and leaves the result false.
  if (!connected && errno == EINPROGRESS) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    for (;;) {
      // The time left is worked out again on each pass, so a signal does not restart the full
      // wait: interrupted after 120 ms, the next poll waits about 180 ms.
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd waiting{fd, POLLOUT, 0};
      // A negative timeout would make poll wait without limit, so a deadline already passed
      // becomes 0.
      const int ready = ::poll(&waiting, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 0)));
      if (ready < 0 && errno == EINTR) continue;
      if (ready == 1) {
        // A writable socket only shows that the attempt has ended. SO_ERROR tells whether it ended
        // in a connection or in a failure.
        int error = 0;
        socklen_t length = sizeof error;
        connected = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
      }
      // A timeout or a failed poll also ends here, with connected still false.
      break;
    }
  }
  ::close(fd);
  return connected;
}

// A backslash before each character that a shell still reads inside double quotes.
std::string shell_double_quoted(std::string_view text) {
  // For example, the path /notes/a$b comes out as "/notes/a\$b", quotes included, and a shell
  // reads it back as the same path.
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\' || c == '$' || c == '`') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

// Both token commands get their directory here, so reading the token and replacing it act on the
// same workspace.
IpcResult<fs::path> workspace_dir_of(const fs::path& root) {
  auto workspace = vantorel_core::workspace::Workspace::resolve(root);
  if (!workspace) return ipc_fail(IpcError::from(workspace.error()));
  return workspace->dir;
}

// Runs one systemctl command for the user's own service manager and turns both ways it can fail
// into an Io error: the program could not be run, or it ended with a status other than 0. The step
// only names the command in the second message.
IpcResult<void> run_systemctl(std::initializer_list<std::string_view> args, std::string_view step) {
  std::vector<std::string> argv{"systemctl", "--user"};
  argv.insert(argv.end(), args.begin(), args.end());
  auto ran = user_service::run_program(argv);
  if (!ran) return ipc_fail(io("systemctl: " + ran.error().message(), true));
  if (ran->status != 0) {
    return ipc_fail(io("systemctl " + std::string(step) + " failed: " + ran->standard_error, true));
  }
  return {};
}

// For steps that may fail without harm to the command, such as disabling a unit that was never
// installed.
void run_ignoring(std::initializer_list<std::string_view> args) {
  std::vector<std::string> argv{"systemctl", "--user"};
  argv.insert(argv.end(), args.begin(), args.end());
  (void)user_service::run_program(argv);
}

// Writes the unit file for this executable and vault, then starts it. The paths are settled before
// the unit file is touched, so a failure there leaves an earlier unit as it was.
IpcResult<void> install_service(const fs::path& unit_file, const fs::path& vault_root) {
  const auto exe = model_folder::executable_path();
  // The fallback name of program_text is not used here: without the real path of the executable no
  // unit is written.
  if (!exe) return ipc_fail(io("current_exe: cannot read /proc/self/exe", false));
  auto data_root = vantorel_core::workspace::platform_root();
  if (!data_root) return ipc_fail(io("write unit: " + data_root.error().message(), true));
  auto log_file = user_service::prepare_log_file(*data_root);
  if (!log_file) return ipc_fail(io("write unit: " + log_file.error(), true));
  const auto log_setting = user_service::escape_unit_path(display(*log_file));
  if (!log_setting) return ipc_fail(io("write unit: log path cannot be named in a unit: " + display(*log_file), false));

  std::error_code ignored;
  // An error here is dropped because the write that follows reports its own failure.
  fs::create_directories(unit_file.parent_path(), ignored);
  const std::string unit = user_service::render_unit(display(*exe), display(vault_root), *log_setting);
  if (auto written = vantorel_core::atomic_file::write_or_io(unit_file, unit); !written) {
    return ipc_fail(io("write unit: " + written.error().message(), true));
  }
  const std::string name = user_service::unit_name();
  run_ignoring({"disable", "--now", name});  // a running copy of an older unit stops
  // systemd keeps the unit definitions it has loaded, so without the reload it could start the
  // service from the older text.
  if (auto reloaded = run_systemctl({"daemon-reload"}, "daemon-reload"); !reloaded) return reloaded;
  // Enabling with --now does not restart a service that is already active, which is why the
  // disable step has to come first for the new unit to take effect.
  return run_systemctl({"enable", "--now", name}, "enable");
}

}  // namespace

// Works without an open vault too: the arguments are then just "mcp", and with a vault they are
// "mcp", "--vault" and its root.
IpcResult<McpConfig> mcp_config(AppState& state) {
  std::optional<std::string> vault;
  {
    // The lock covers only the copy of the root. The rest works on that copy, so the state is not
    // held while the snippet is built.
    std::shared_lock lock(state.lock);
    if (state.session) vault = display(state.session->root);
  }
  McpConfig config;
  config.command = program_text();
  config.args = {"mcp"};
  if (vault) {
    config.args.push_back("--vault");
    config.args.push_back(*vault);
  }
  // The ordered JSON type keeps the insertion order, so "command" stands before "args" in the text
  // shown to the user.
  nlohmann::ordered_json server = nlohmann::ordered_json::object();
  server["command"] = config.command;
  server["args"] = config.args;
  nlohmann::ordered_json snippet = nlohmann::ordered_json::object();
  snippet["mcpServers"]["vantorel"] = std::move(server);
  // By default dump throws on text that is not valid UTF-8. The replace handler writes a
  // replacement character instead, so an odd path cannot make the command throw.
  config.snippet = snippet.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  return config;
}

// Needs an open vault, since both the token and the serve command belong to one. Asking for the
// information can also create the token, when the workspace has none yet.
IpcResult<McpHttpInfo> mcp_http_info(AppState& state) {
  auto handles = session_handles(state);
  if (!handles) return ipc_fail(std::move(handles).error());
  auto workspace = workspace_dir_of(handles->root);
  if (!workspace) return ipc_fail(std::move(workspace).error());
  auto token = mcp_token::load_or_generate(*workspace);
  if (!token) return ipc_fail(io("token: " + token.error().full_message(), true));
  McpHttpInfo info;
  info.token = std::move(*token);
  info.url = "http://" + url_host() + ":" + std::to_string(kMcpHttpPort) + "/mcp";
  info.serve_command = shell_double_quoted(program_text()) + " mcp --vault " +
                       shell_double_quoted(display(handles->root)) + " --http 0.0.0.0:" + std::to_string(kMcpHttpPort);
  // True means that something accepts connections on the port. The probe does not ask which
  // program it is.
  info.running = port_listening();
  return info;
}

IpcResult<std::string> mcp_http_regenerate_token(AppState& state) {
  auto handles = session_handles(state);
  if (!handles) return ipc_fail(std::move(handles).error());
  auto workspace = workspace_dir_of(handles->root);
  if (!workspace) return ipc_fail(std::move(workspace).error());
  auto token = mcp_token::regenerate(*workspace);
  if (!token) return ipc_fail(io("token: " + token.error().full_message(), true));
  return std::move(*token);
}

// Autostart counts as on when the unit file exists. systemctl is not asked, and a missing home
// directory or a failed check reads as off.
IpcResult<bool> mcp_http_autostart_get() {
  const auto unit_file = user_service::unit_path();
  if (!unit_file) return false;
  std::error_code ec;
  return fs::exists(*unit_file, ec);
}

// Turning autostart on again writes the unit anew for the vault that is open now, so this is also
// how the service moves to another vault.
IpcResult<void> mcp_http_set_autostart(AppState& state, bool enabled) {
  auto handles = session_handles(state);
  if (!handles) return ipc_fail(std::move(handles).error());
  const auto unit_file = user_service::unit_path();
  if (!unit_file) return ipc_fail(io("home directory not found", false));
  if (enabled) return install_service(*unit_file, handles->root);
  // The service is stopped and disabled while its unit file is still there, because systemctl
  // needs the file to know what to undo.
  run_ignoring({"disable", "--now", user_service::unit_name()});
  std::error_code ignored;
  fs::remove(*unit_file, ignored);
  return {};
}

}  // namespace vantorel_lib::commands
