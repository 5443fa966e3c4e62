// The page's IPC bridge: every invocation's reply resolves, on the main thread, to the
// JSON text {"ok":true,"data":…} or {"ok":false,"error":…}.
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "desktop_window.hpp"
#include "main_thread.hpp"
#include "plugins.hpp"
#include "reply_book.hpp"
#include "vantorel_lib/grants.hpp"
#include "vantorel_lib/json_writer.hpp"
#include "vantorel_storage/unicode.hpp"

namespace vantorel_lib::webview {
namespace {

// The answer may come from any thread and at any time; only its text crosses threads.
// The reply itself stays in the window's book on the main thread, which may have
// dropped it meanwhile (the page reloaded) or be gone (the window closed).
InvokeResolver resolver_for(std::weak_ptr<ReplyBook> book, std::uint64_t id) {
  auto answered = std::make_shared<std::atomic<bool>>(false);
  return [book = std::move(book), id, answered](InvokeAnswer answer) {
    if (answered->exchange(true)) return;
    const std::string_view head = answer.ok ? R"({"ok":true,"data":)" : R"({"ok":false,"error":)";
    // Sent as ASCII where that is the smaller form for the page's engine: one "…" in an
    // excerpt would otherwise make every copy of a whole-vault list on its way to the
    // page twice as large. Made in the answer's own buffer, which has room to spare.
    std::string envelope = std::move(answer.json);
    const auto ascii = wire::measure_ascii_form(envelope);
    if (ascii && ascii->smaller()) {
      wire::enclose_ascii_form(envelope, *ascii, head, "}");
    } else {
      envelope.insert(0, head);
      envelope.push_back('}');
    }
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

using JscRef = std::unique_ptr<JSCValue, decltype(&g_object_unref)>;
JscRef own(JSCValue* value) { return JscRef(value, &g_object_unref); }

using GBytesRef = std::unique_ptr<GBytes, decltype(&g_bytes_unref)>;

// Strings from this size on are copied out of their UTF-8 bytes where the command runs.
constexpr std::size_t kLongStringBytes = std::size_t{1} << 20;

// Arguments read from the page. A long string's UTF-8 bytes wait beside them, to be
// checked and copied in on the command's thread: the window's thread takes only the
// conversion, which needs the page's value, and the copy is made once the page's own
// copies of the message are gone.
struct Arguments {
  nlohmann::json values = nlohmann::json::object();
  std::vector<std::pair<std::string, GBytesRef>> long_strings;

  // The complete object; each long string's bytes are let go once copied.
  nlohmann::json finish() {
    for (auto& [name, bytes] : long_strings) {
      gsize size = 0;
      const auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
      const std::string_view text = data == nullptr ? std::string_view() : std::string_view(data, size);
      // The engine converts a well-formed string to UTF-8: bytes that are not are
      // refused as a value with no JSON form would be.
      if (!vantorel_storage::unicode::is_valid_utf8(text)) return nlohmann::json(nlohmann::json::value_t::discarded);
      values[name] = std::string(text);
      bytes.reset();
    }
    long_strings.clear();
    return std::move(values);
  }
};

struct Invocation {
  std::string command;
  Arguments args;
};

std::optional<Invocation> invocation_from_text(const std::string& text) {
  auto parsed = nlohmann::json::parse(text, nullptr, false);
  if (!parsed.is_object() || !parsed.contains("cmd") || !parsed["cmd"].is_string()) return std::nullopt;
  const auto args = parsed.find("args");
  Invocation invocation;
  invocation.command = parsed["cmd"].get<std::string>();
  if (args != parsed.end() && args->is_object()) invocation.args.values = std::move(*args);
  return invocation;
}

// Whether a string value is well-formed Unicode. A lone surrogate has no UTF-8 form: the
// conversion would replace or drop it, so such a string is left to its JSON form (an
// old engine without the check counts as "no").
bool well_formed(JSCValue* text) {
  JSCContext* context = jsc_value_get_context(text);
  const JscRef check = own(jsc_context_evaluate(context, "(text) => text.isWellFormed() === true", -1));
  if (!check || !jsc_value_is_function(check.get())) return false;
  const JscRef answer = own(jsc_value_function_call(check.get(), JSC_TYPE_VALUE, text, G_TYPE_NONE));
  const bool yes = answer && jsc_value_is_boolean(answer.get()) && jsc_value_to_boolean(answer.get());
  if (!yes) jsc_context_clear_exception(context);
  return yes;
}

// A string value's UTF-8 bytes; none for another value, or for a string that is not
// well-formed Unicode (a lone surrogate), which is left to its JSON form.
std::optional<GBytesRef> utf8_bytes_of(JSCValue* value) {
  if (!jsc_value_is_string(value) || !well_formed(value)) return std::nullopt;
  GBytesRef bytes(jsc_value_to_string_as_bytes(value), &g_bytes_unref);
  if (!bytes) return std::nullopt;
  return bytes;
}

// A short string's text, checked here.
std::optional<std::string> short_text(const GBytesRef& bytes) {
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
  const std::string_view text = data == nullptr ? std::string_view() : std::string_view(data, size);
  if (!vantorel_storage::unicode::is_valid_utf8(text)) return std::nullopt;
  return std::string(text);
}

// The page's argument object read property by property: a string is taken as its UTF-8
// bytes, converted once, where the whole object written out as JSON text would have a
// note's body escaped here on the main thread and parsed again by its command. Other
// values go through their JSON text, and a value that text cannot carry makes the whole
// object unreadable (discarded), as the text of the whole object would be.
Arguments read_args(JSCValue* args) {
  Arguments out;
  using Names = std::unique_ptr<gchar*, decltype(&g_strfreev)>;
  const Names names(jsc_value_object_enumerate_properties(args), &g_strfreev);
  if (!names) return out;
  for (gchar** name = names.get(); *name != nullptr; ++name) {
    const JscRef value = own(jsc_value_object_get_property(args, *name));
    if (auto bytes = utf8_bytes_of(value.get())) {
      if (g_bytes_get_size(bytes->get()) >= kLongStringBytes) {
        out.long_strings.emplace_back(*name, std::move(*bytes));
        continue;
      }
      if (auto text = short_text(*bytes)) {
        out.values[*name] = std::move(*text);
        continue;
      }
    }
    const GText json = own(jsc_value_to_json(value.get(), 0));
    if (!json) continue;  // undefined or a function: JSON leaves the key out
    auto parsed = nlohmann::json::parse(json.get(), nullptr, false);
    if (parsed.is_discarded()) {
      out.values = std::move(parsed);
      out.long_strings.clear();
      return out;
    }
    out.values[*name] = std::move(parsed);
  }
  return out;
}

// {cmd, args} as an object, or as its JSON text.
std::optional<Invocation> read_invocation(JSCValue* message) {
  if (jsc_value_is_string(message)) return invocation_from_text(take_text(jsc_value_to_string(message)));
  if (!jsc_value_is_object(message) || jsc_value_is_array(message)) return std::nullopt;
  JSCValue* command = jsc_value_object_get_property(message, "cmd");
  const bool named = jsc_value_is_string(command);
  Invocation invocation;
  if (named) invocation.command = take_text(jsc_value_to_string(command));
  g_object_unref(command);
  if (!named) return std::nullopt;
  const JscRef args = own(jsc_value_object_get_property(message, "args"));
  if (jsc_value_is_object(args.get()) && !jsc_value_is_array(args.get()) && !jsc_value_is_function(args.get())) {
    invocation.args = read_args(args.get());
  }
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
    auto args = invocation->args.finish();
    if (args.is_discarded()) {
      resolve({false, json_text("invalid invocation: expected {cmd, args}")});
      return TRUE;
    }
    if (!plugins::dispatch(*window, command, std::move(args), resolve)) {
      resolve({false, json_text(fmt::format("Command {} not found", command))});
    }
    return TRUE;
  }
  // Application commands pass no grant: only our own page may reach them.
  if (!local) {
    resolve({false, json_text(fmt::format("Command {} not allowed by ACL", command))});
    return TRUE;
  }
  auto finish = [args = std::make_shared<Arguments>(std::move(invocation->args))] { return args->finish(); };
  if (!invoke_handler_finishing_value(window->services_, command, std::move(finish), resolve)) {
    resolve({false, json_text(fmt::format("Command {} not found", command))});
  }
  return TRUE;
}

}  // namespace vantorel_lib::webview
