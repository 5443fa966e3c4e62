#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

// Which plug-in commands the window may call, and the opener's address scope.
namespace vantorel_lib::grants {

struct Grant {
  std::string_view command;  // "plugin:<component>|<command>"
  int entries;               // granted by this many permissions; any one suffices
};

// The window's grant table, sorted by command.
std::span<const Grant> table();

// Every grant entry names the window "main" and pages served by the app scheme.
inline constexpr std::string_view kWindowPattern = "main";

// Nothing when allowed, else "Command {name} not allowed by ACL".
std::optional<std::string> check(std::string_view command, std::string_view window_label, bool local_origin);

// Glob match where "*" stands for any text.
bool glob_match(std::string_view pattern, std::string_view text);

// The opener's allow list: mailto:, tel:, http:// and https:// addresses.
bool opener_allows(std::string_view url);

}  // namespace vantorel_lib::grants
