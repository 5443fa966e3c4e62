// The headless mode's option scan for "--vault" and "--http"
#include "vantorel_lib/headless_mcp_options.hpp"

namespace vantorel_lib::mcp_stdio {

std::optional<std::string> scan_option(const std::vector<std::string>& args, std::string_view name) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == name) {
      // A bare option as the last argument counts as absent; no further scanning.
      if (i + 1 < args.size()) return args[i + 1];
      return std::nullopt;
    }
    if (arg.size() > name.size() && arg.compare(0, name.size(), name) == 0 && arg[name.size()] == '=') {
      return arg.substr(name.size() + 1);
    }
  }
  return std::nullopt;
}

}  // namespace vantorel_lib::mcp_stdio
