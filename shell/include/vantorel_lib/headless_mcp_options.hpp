#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The headless mode's option scan: "--vault" and "--http", each as "name value"
// or "name=value"; the first occurrence wins and unclaimed arguments are ignored.
namespace vantorel_lib::mcp_stdio {

std::optional<std::string> scan_option(const std::vector<std::string>& args, std::string_view name);

}  // namespace vantorel_lib::mcp_stdio
