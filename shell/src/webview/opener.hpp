#pragma once

#include <optional>
#include <string>
#include <string_view>

// Handing addresses and files to the system.
namespace vantorel_lib::webview::opener {

// Opens an address in its default application when the opener's scope allows it;
// the error is the refusal or the system's failure.
std::optional<std::string> open_url(std::string_view url);
// Shows the file in the file manager (its parent folder when no file manager answers).
std::optional<std::string> reveal_item(const std::string& path);

}  // namespace vantorel_lib::webview::opener
