#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

#include "vantorel_lib/invoke.hpp"

// "plugin:updater|…": check, download (progress to a channel) and install.
namespace vantorel_lib::webview {
class DesktopWindow;
}

namespace vantorel_lib::webview::updater_plugin {

bool dispatch(DesktopWindow& window, std::string_view command, const nlohmann::json& args, InvokeResolver resolve);

}  // namespace vantorel_lib::webview::updater_plugin
