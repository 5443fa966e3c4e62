#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "vantorel_storage/expected.hpp"

// The background MCP service as a systemd user unit, and the child programs that
// install it. Programs are run from an argument vector, never through a shell.
namespace vantorel_lib::user_service {

// Our reverse-DNS service label: the unit's base name.
inline constexpr char kServiceLabel[] = "app.vantorel.mcp-http";
inline constexpr char kBindAddress[] = "0.0.0.0:8787";

// $XDG_CONFIG_HOME (else <home>/.config) "/systemd/user/<label>.service"; none without a home.
std::optional<std::filesystem::path> unit_path();
std::string unit_name();

// One ExecStart= argument: double-quoted with systemd's C-style escapes, "%" doubled
// (specifiers) and "$" doubled (variables), so any text arrives unchanged in one line.
std::string quote_unit_argument(std::string_view text);
// A path for a setting that takes no quotes (StandardError=append:): "%" doubled; none
// when the path holds a control character or ends in a backslash, which no escape can carry.
std::optional<std::string> escape_unit_path(std::string_view text);

// The unit text: runs `exe mcp --vault <vault> --http 0.0.0.0:8787`, restarts it
// always, appends its standard error to `log_file`, starts with the user's session.
// `escaped_log_file` comes from escape_unit_path.
std::string render_unit(std::string_view exe, std::string_view vault, std::string_view escaped_log_file);

// The service log "logs/mcp-http.log" under the data root, created owner-only (0600)
// when missing and never through a symbolic link.
vantorel_storage::Expected<std::filesystem::path, std::string> prepare_log_file(const std::filesystem::path& data_root);

// A finished child program: its exit status (-1 when it did not exit normally) and
// its standard error, invalid UTF-8 replaced.
struct ChildOutcome {
  int status = -1;
  std::string standard_error;
};
// Runs `argv[0]` found through PATH with the given arguments and waits for it; the
// error when it could not be started.
vantorel_storage::Expected<ChildOutcome, std::error_code> run_program(const std::vector<std::string>& argv);

}  // namespace vantorel_lib::user_service
