#pragma once

#include <functional>
#include <string>
#include <string_view>

#include <boost/asio/any_io_executor.hpp>

#include "vantorel_lib/app_handle.hpp"
#include "vantorel_lib/app_state.hpp"

// The contract between the page's IPC bridge and the command dispatcher.
namespace vantorel_lib {

namespace embed_engine {
class EmbedEngine;
}

// One answer of an invocation: the value (ok) or the error value, each as JSON text.
struct InvokeAnswer {
  bool ok = true;
  std::string json;
};

// Called exactly once per handled invocation, from any thread.
using InvokeResolver = std::function<void(InvokeAnswer)>;

// What the dispatcher hands to commands.
struct InvokeServices {
  AppHandle* app = nullptr;
  state::AppState* state = nullptr;
  embed_engine::EmbedEngine* engine = nullptr;  // null until the set-up step created it
  boost::asio::any_io_executor tasks;          // where detached command tasks run
  boost::asio::any_io_executor blocking;       // where blocking work (file, network) runs
};

// Runs or starts the command `name` with its argument object (JSON text). Returns false
// for a name that is not a command, without calling `resolve`; the bridge then answers
// "Command {name} not found".
bool invoke_handler(const InvokeServices& services, std::string_view name, std::string_view args_json,
                    InvokeResolver resolve);

}  // namespace vantorel_lib
