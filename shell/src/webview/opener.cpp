// The opener through GIO: scope-checked addresses, and files shown through the
// file manager's D-Bus interface.
#include "opener.hpp"

#include <filesystem>

#include <fmt/format.h>
#include <gio/gio.h>

#include "vantorel_lib/grants.hpp"
#include "vantorel_lib/system_open.hpp"

namespace vantorel_lib::webview::opener {
using platform::launch_default_for_uri;

// Both functions return nothing on success and an error text otherwise. An address reaches its
// default application only after the scope check. A file is turned into a URI for the file
// manager's ShowItems call, and when that call gives no result its parent folder is opened
// instead.
std::optional<std::string> open_url(std::string_view url) {
  if (!grants::opener_allows(url)) return fmt::format("Not allowed to open url {}", url);
  return launch_default_for_uri(std::string(url));
}

std::optional<std::string> reveal_item(const std::string& path) {
  GError* error = nullptr;
  // GLib makes URIs from absolute paths only, so a relative path ends here with GLib's message as
  // the error.
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, &error);
  if (uri == nullptr) {
    std::string message = error != nullptr ? error->message : "invalid path";
    g_clear_error(&error);
    return message;
  }
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  bool shown = false;
  if (bus != nullptr) {
    const gchar* uris[] = {uri, nullptr};
    // Blocks the calling thread for up to 3000 ms; a timeout and a D-Bus error both give null and
    // lead to the folder.
    GVariant* result = g_dbus_connection_call_sync(
        bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
        "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 3000, nullptr, nullptr);
    shown = result != nullptr;
    if (result != nullptr) g_variant_unref(result);
    g_object_unref(bus);
  }
  g_free(uri);
  if (shown) return std::nullopt;
  gchar* folder = g_filename_to_uri(std::filesystem::path(path).parent_path().c_str(), nullptr, nullptr);
  if (folder == nullptr) return std::string("invalid path");
  const std::string folder_uri = folder;
  g_free(folder);
  return launch_default_for_uri(folder_uri);
}

}  // namespace vantorel_lib::webview::opener
