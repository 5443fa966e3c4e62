#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

#include "vantorel_lib/invoke.hpp"

// Native dialogs: folder and file pickers, the save dialog and message boxes.
namespace vantorel_lib::webview {
class DesktopWindow;
}

namespace vantorel_lib::webview::dialogs {

// `kind` is "open", "save" or "message"; answers the chosen path, or null.
void run(DesktopWindow& window, std::string_view kind, const nlohmann::json& options, InvokeResolver resolve);

}  // namespace vantorel_lib::webview::dialogs
