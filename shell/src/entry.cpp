// The program's entry: picks the headless MCP server or the desktop window from the arguments
#include "vantorel_lib/entry.hpp"

#include <csignal>
#include <cstdio>

#include "vantorel_lib/desktop.hpp"
#include "vantorel_lib/logging.hpp"
#include "vantorel_lib/headless_mcp.hpp"

namespace vantorel_lib {

Mode choose_mode(const std::vector<std::string>& argv) {
  return argv.size() >= 2 && argv[1] == "mcp" ? Mode::Headless : Mode::Desktop;
}

namespace {

int run_headless(std::vector<std::string> args) {
  // A client that closes its end must not kill the process on the next write.
  std::signal(SIGPIPE, SIG_IGN);
  const bool colours = logging::colours_from_env();
  logging::install(stderr, logging::filter_from_env(), colours);
  auto outcome = mcp_stdio::serve(std::move(args));
  if (!outcome) {
    std::fprintf(stderr, "vantorel mcp: %s\n", outcome.error().c_str());
    std::fflush(stderr);
    return 1;
  }
  return 0;
}

}  // namespace

int run_main(int argc, char** argv) {
  std::vector<std::string> arguments(argv, argv + argc);
  if (choose_mode(arguments) == Mode::Headless) {
    return run_headless(std::vector<std::string>(arguments.begin() + 2, arguments.end()));
  }
  return run_desktop(arguments);
}

}  // namespace vantorel_lib
