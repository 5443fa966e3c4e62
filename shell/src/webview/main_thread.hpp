#pragma once

#include <functional>

// Work handed to the windowing event loop's thread, run in the order posted.
namespace vantorel_lib::webview {

void post_to_main(std::function<void()> work);

}  // namespace vantorel_lib::webview
