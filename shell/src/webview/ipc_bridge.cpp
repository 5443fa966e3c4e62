// The page's IPC bridge: every invocation's reply resolves, on the main thread, to the
// JSON text {"ok":true,"data":…} or {"ok":false,"error":…}.
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "desktop_window.hpp"
#include "main_thread.hpp"
#include "plugins.hpp"
#include "reply_book.hpp"
#include "vantorel_lib/grants.hpp"

namespace vantorel_lib::webview {
namespace {

// The answer may come from any thread and at any time; only its text crosses threads.
// The reply itself stays in the window's book on the main thread, which may have
// dropped it meanwhile (the page reloaded) or be gone (the window closed).
InvokeResolver resolver_for(std::weak_ptr<ReplyBook> book, std::uint64_t id) {
  auto answered = std::make_shared<std::atomic<bool>>(false);
  return [book = std::move(book), id, answered](InvokeAnswer answer) {
    if (answered->exchange(true)) return;
    // Written once, and the value's own text let go at once: a big note's reply is
    // held twice at most, briefly.
    const std::string_view head = answer.ok ? R"({"ok":true,"data":)" : R"({"ok":false,"error":)";
    std::string envelope;
    envelope.reserve(head.size() + answer.json.size() + 1);
    envelope.append(head).append(answer.json).push_back('}');
    std::string().swap(answer.json);
    post_to_main([book, id, envelope = std::move(envelope)] {
      if (auto live = book.lock()) live->answer(id, envelope);
    });
  };
}

std::string json_text(const std::string& text) { return nlohmann::json(text).dump(); }

// Text that GLib allocated, freed once.
using GText = std::unique_ptr<char, decltype(&g_free)>;
GText own(char* text) { return GText(text, &g_free); }

std::string take_text(char* owned) {
  const GText text = own(owned);
  return text ? std::string(text.get()) : std::string();
}

struct Invocation {
  std::string command;
  GText args_text = own(nullptr);  // the arguments as JSON text, when they came as an object
  std::string args_copy;           // or written out here
  std::string_view args_json() const {
    if (args_text) return args_text.get();
    return args_copy.empty() ? std::string_view("{}") : std::string_view(args_copy);
  }
};

std::optional<Invocation> invocation_from_text(const std::string& text) {
  auto parsed = nlohmann::json::parse(text, nullptr, false);
  if (!parsed.is_object() || !parsed.contains("cmd") || !parsed["cmd"].is_string()) return std::nullopt;
  const auto args = parsed.find("args");
  Invocation invocation;
  invocation.command = parsed["cmd"].get<std::string>();
  if (args != parsed.end() && args->is_object()) invocation.args_copy = args->dump();
  return invocation;
}

// {cmd, args} as an object, or as its JSON text. From the object only the arguments are
// written out as JSON, once: a note's body is then copied once here and parsed once by
// its command.
std::optional<Invocation> read_invocation(JSCValue* message) {
  if (jsc_value_is_string(message)) return invocation_from_text(take_text(jsc_value_to_string(message)));
  if (!jsc_value_is_object(message) || jsc_value_is_array(message)) return std::nullopt;
  JSCValue* command = jsc_value_object_get_property(message, "cmd");
  const bool named = jsc_value_is_string(command);
  Invocation invocation;
  if (named) invocation.command = take_text(jsc_value_to_string(command));
  g_object_unref(command);
  if (!named) return std::nullopt;
  JSCValue* args = jsc_value_object_get_property(message, "args");
  if (jsc_value_is_object(args) && !jsc_value_is_array(args) && !jsc_value_is_function(args)) {
    invocation.args_text = own(jsc_value_to_json(args, 0));
    if (invocation.args_text && invocation.args_text.get()[0] != '{') invocation.args_text.reset();
  }
  g_object_unref(args);
  return invocation;
}

}  // namespace

gboolean DesktopWindow::on_ipc_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                                       gpointer self) {
  auto* window = static_cast<DesktopWindow*>(self);
  auto resolve = resolver_for(window->replies_, window->replies_->hold(reply, jsc_value_get_context(message)));

  auto invocation = read_invocation(message);
  if (!invocation) {
    resolve({false, json_text("invalid invocation: expected {cmd, args}")});
    return TRUE;
  }
  const std::string& command = invocation->command;
  const bool local = window->page_is_local();
  if (command.starts_with("plugin:")) {
    if (auto refused = grants::check(command, window->context_.window.label, local)) {
      resolve({false, json_text(*refused)});
      return TRUE;
    }
    if (!plugins::dispatch(*window, command, nlohmann::json::parse(invocation->args_json()), resolve)) {
      resolve({false, json_text(fmt::format("Command {} not found", command))});
    }
    return TRUE;
  }
  // Application commands pass no grant: only our own page may reach them.
  if (!local) {
    resolve({false, json_text(fmt::format("Command {} not allowed by ACL", command))});
    return TRUE;
  }
  if (!invoke_handler(window->services_, command, invocation->args_json(), resolve)) {
    resolve({false, json_text(fmt::format("Command {} not found", command))});
  }
  return TRUE;
}

}  // namespace vantorel_lib::webview
