#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

#include "vantorel_lib/invoke.hpp"

// The plug-in commands the page calls, after their grant check.
namespace vantorel_lib::webview {
class DesktopWindow;
}

namespace vantorel_lib::webview::plugins {

// False for a granted command that no component here implements.
bool dispatch(DesktopWindow& window, std::string_view command, const nlohmann::json& args, InvokeResolver resolve);

}  // namespace vantorel_lib::webview::plugins
