// The shell's plug-in components: app, event, window, opener, dialog and process.
#include "plugins.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "desktop_window.hpp"
#include "dialogs.hpp"
#include "opener.hpp"
#include "updater_plugin.hpp"
#include "vantorel_lib/version.hpp"

namespace vantorel_lib::webview::plugins {
namespace {

using nlohmann::json;

// Routes a page's plug-in command to the code that carries it out, by comparing the full command
// name in one chain. Arguments arrive as JSON, and the outcome goes back through the resolver as a
// success flag with a JSON text. The dialog and updater branches pass the resolver on instead of
// answering here. A false result means that no answer was sent.
void ok(const InvokeResolver& resolve, const json& value) { resolve({true, value.dump()}); }
void fail(const InvokeResolver& resolve, const std::string& message) { resolve({false, json(message).dump()}); }

// A missing key and a value that is not a string both give an empty string, so callers cannot tell
// them from an empty argument. The key is tested first because indexing a const JSON object with
// an absent key is undefined.
std::string text_arg(const json& args, const char* key) {
  return args.contains(key) && args[key].is_string() ? args[key].get<std::string>() : std::string();
}

void set_theme(const json& args, const InvokeResolver& resolve) {
  const json value = args.value("value", json());
  // Checked before the settings are touched, so an unknown name changes nothing; a missing value
  // counts as null.
  if (!value.is_null() && value != "light" && value != "dark") return fail(resolve, "unknown theme");
  GtkSettings* settings = gtk_settings_get_default();
  if (settings != nullptr) {
    if (value.is_null()) {
      // Null removes the application's own override, and the setting falls back to the value it
      // has from the system.
      gtk_settings_reset_property(settings, "gtk-application-prefer-dark-theme");
    } else {
      g_object_set(settings, "gtk-application-prefer-dark-theme", value == "dark", nullptr);
    }
  }
  ok(resolve, nullptr);
}

void start_dragging(DesktopWindow& window, const InvokeResolver& resolve) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window.gtk_window()));
  GdkSeat* seat = display != nullptr ? gdk_display_get_default_seat(display) : nullptr;
  GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
  // A null display or seat carries through to here, so one test covers all three lookups.
  if (pointer == nullptr) return fail(resolve, "no pointer to drag with");
  int x = 0, y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  // Button 1 is the primary mouse button, and the position is in root window coordinates. The
  // window manager carries on the move, so the answer below does not wait for the drag to end.
  gtk_window_begin_move_drag(window.gtk_window(), 1, x, y, GDK_CURRENT_TIME);
  ok(resolve, nullptr);
}

// Replaces the process image with a fresh start of the same program and arguments.
void restart(DesktopWindow& window, const InvokeResolver& resolve) {
  // The pointers borrow the strings held in the window's options, and execv needs the closing null
  // to find the end of the list.
  std::vector<char*> argv;
  for (const auto& argument : window.options().argv) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  ::execv("/proc/self/exe", argv.data());
  // Reached only when execv fails, since a successful call never returns; the page therefore gets
  // an answer only on failure.
  fail(resolve, fmt::format("restart failed: {}", std::strerror(errno)));
}

}  // namespace

bool dispatch(DesktopWindow& window, std::string_view command, const json& args, InvokeResolver resolve) {
  if (command == "plugin:app|version") {
    ok(resolve, kVersion);
  } else if (command == "plugin:app|name") {
    ok(resolve, window.context().product_name);
  } else if (command == "plugin:event|listen") {
    const auto handler = args.value("handler", json());
    // The handler must be a non-negative integer: 7 passes, while -7, 7.5 and "7" are refused.
    if (!args.contains("event") || !args["event"].is_string() || !handler.is_number_unsigned()) {
      fail(resolve, "listen needs event and handler");
    } else {
      ok(resolve, window.events().listen(args["event"].get<std::string>(), handler.get<std::uint64_t>()));
    }
  } else if (command == "plugin:event|unlisten") {
    window.events().unlisten(text_arg(args, "event"), args.value("eventId", 0u));
    ok(resolve, nullptr);
  } else if (command == "plugin:event|emit") {
    window.events().emit(text_arg(args, "event"), args.value("payload", json()).dump());
    ok(resolve, nullptr);
  } else if (command == "plugin:window|set_theme") {
    set_theme(args, resolve);
  } else if (command == "plugin:window|start_dragging") {
    start_dragging(window, resolve);
  } else if (command == "plugin:opener|open_url") {
    // The comma expression sends the refusal and still returns true, because a refused command is
    // a handled one.
    if (auto refused = opener::open_url(text_arg(args, "url"))) return fail(resolve, *refused), true;
    ok(resolve, nullptr);
  } else if (command == "plugin:opener|reveal_item_in_dir") {
    const auto paths = args.value("paths", json::array());
    // Only the first path is shown; further entries are ignored.
    if (!paths.is_array() || paths.empty() || !paths[0].is_string()) return fail(resolve, "no path given"), true;
    if (auto failed = opener::reveal_item(paths[0].get<std::string>())) return fail(resolve, *failed), true;
    ok(resolve, nullptr);
  } else if (command == "plugin:dialog|open" || command == "plugin:dialog|save" ||
             command == "plugin:dialog|message") {
    dialogs::run(window, command.substr(command.find('|') + 1), args.value("options", json::object()), resolve);
  } else if (command.starts_with("plugin:updater|")) {
    // The part after the bar is passed on, such as "check", and an unknown updater command comes
    // back as false.
    return updater_plugin::dispatch(window, command.substr(command.find('|') + 1), args, std::move(resolve));
  } else if (command == "plugin:process|restart") {
    restart(window, resolve);
  } else {
    return false;
  }
  return true;
}

}  // namespace vantorel_lib::webview::plugins
