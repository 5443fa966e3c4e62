// The opener through GIO: scope-checked addresses, and files shown through the
// file manager's D-Bus interface.
#include "opener.hpp"

#include <filesystem>

#include <fmt/format.h>
#include <gio/gio.h>

#include "vantorel_lib/grants.hpp"

namespace vantorel_lib::webview::opener {
namespace {

std::optional<std::string> launch(const std::string& uri) {
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) return std::nullopt;
  std::string message = error != nullptr ? error->message : "failed to open";
  g_clear_error(&error);
  return message;
}

}  // namespace

std::optional<std::string> open_url(std::string_view url) {
  if (!grants::opener_allows(url)) return fmt::format("Not allowed to open url {}", url);
  return launch(std::string(url));
}

std::optional<std::string> reveal_item(const std::string& path) {
  GError* error = nullptr;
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
  return launch(folder_uri);
}

}  // namespace vantorel_lib::webview::opener
