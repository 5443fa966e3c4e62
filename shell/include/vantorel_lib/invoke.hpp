#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <variant>

#include <boost/asio/any_io_executor.hpp>
#include <nlohmann/json.hpp>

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

// A command's argument object: its JSON text, read on the command's own thread, or a
// value its caller has read already.
using CommandArgs = std::variant<std::string, nlohmann::json>;

// Runs or starts the command `name` with its argument object (JSON text, taken: a note's
// body is not copied on its way to the command). Returns false for a name that is not a
// command, without calling `resolve`; the bridge then answers "Command {name} not found".
bool invoke_handler(const InvokeServices& services, std::string_view name, std::string args_json,
                    InvokeResolver resolve);

// The same with the argument object read already (taken, not copied).
bool invoke_handler_with_value(const InvokeServices& services, std::string_view name, nlohmann::json args,
                               InvokeResolver resolve);

// The same with an argument object that `finish` completes where the command runs (on
// its task's thread for a detached command): the window's bridge copies a page's long
// strings there, off its own thread.
bool invoke_handler_finishing_value(const InvokeServices& services, std::string_view name,
                                    std::function<nlohmann::json()> finish, InvokeResolver resolve);

}  // namespace vantorel_lib
