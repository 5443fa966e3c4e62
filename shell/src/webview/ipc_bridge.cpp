// The page's IPC bridge: every invocation's reply resolves, on the main thread, to
// {"ok":true,"data":…} or {"ok":false,"error":…}.
#include <atomic>
#include <memory>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "desktop_window.hpp"
#include "main_thread.hpp"
#include "plugins.hpp"
#include "vantorel_lib/grants.hpp"

namespace vantorel_lib::webview {
namespace {

// Holds the pending reply until the one answer arrives, from whichever thread.
struct PendingReply {
  WebKitScriptMessageReply* reply;
  JSCContext* js_context;
  std::atomic<bool> answered{false};

  PendingReply(WebKitScriptMessageReply* r, JSCContext* c)
      : reply(webkit_script_message_reply_ref(r)), js_context(JSC_CONTEXT(g_object_ref(c))) {}
  ~PendingReply() {
    webkit_script_message_reply_unref(reply);
    g_object_unref(js_context);
  }
};

InvokeResolver resolver_for(std::shared_ptr<PendingReply> pending) {
  return [pending](InvokeAnswer answer) {
    if (pending->answered.exchange(true)) return;
    post_to_main([pending, answer = std::move(answer)] {
      const std::string envelope = answer.ok ? fmt::format(R"({{"ok":true,"data":{}}})", answer.json)
                                             : fmt::format(R"({{"ok":false,"error":{}}})", answer.json);
      JSCValue* value = jsc_value_new_from_json(pending->js_context, envelope.c_str());
      if (value == nullptr) {
        value = jsc_value_new_from_json(pending->js_context, R"({"ok":false,"error":"invalid reply"})");
      }
      webkit_script_message_reply_return_value(pending->reply, value);
      g_object_unref(value);
    });
  };
}

std::string json_text(const std::string& text) { return nlohmann::json(text).dump(); }

}  // namespace

gboolean DesktopWindow::on_ipc_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                                       gpointer self) {
  auto* window = static_cast<DesktopWindow*>(self);
  auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(message));
  auto resolve = resolver_for(pending);

  char* raw = jsc_value_to_json(message, 0);
  auto parsed = nlohmann::json::parse(raw != nullptr ? raw : "", nullptr, false);
  g_free(raw);
  if (!parsed.is_object() || !parsed.contains("cmd") || !parsed["cmd"].is_string()) {
    resolve({false, json_text("invalid invocation: expected {cmd, args}")});
    return TRUE;
  }
  const std::string command = parsed["cmd"].get<std::string>();
  nlohmann::json args = parsed.contains("args") && parsed["args"].is_object() ? parsed["args"]
                                                                               : nlohmann::json::object();
  const bool local = window->page_is_local();
  if (command.starts_with("plugin:")) {
    if (auto refused = grants::check(command, window->context_.window.label, local)) {
      resolve({false, json_text(*refused)});
      return TRUE;
    }
    if (!plugins::dispatch(*window, command, args, resolve)) {
      resolve({false, json_text(fmt::format("Command {} not found", command))});
    }
    return TRUE;
  }
  // Application commands pass no grant: only our own page may reach them.
  if (!local) {
    resolve({false, json_text(fmt::format("Command {} not allowed by ACL", command))});
    return TRUE;
  }
  if (!invoke_handler(window->services_, command, args.dump(), resolve)) {
    resolve({false, json_text(fmt::format("Command {} not found", command))});
  }
  return TRUE;
}

}  // namespace vantorel_lib::webview
