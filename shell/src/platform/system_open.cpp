// The default application of a file or address, started through GIO without a shell.
#include "vantorel_lib/system_open.hpp"

#include <gio/gio.h>

namespace vantorel_lib::platform {

namespace {

// Takes the pointer by reference so that g_clear_error can free the error and null the caller's
// variable. The message belongs to the error and is therefore copied first.
std::string take_message(GError*& error, const char* fallback) {
  std::string message = error != nullptr ? error->message : fallback;
  g_clear_error(&error);
  return message;
}

}  // namespace

// Empty means success; a text is the reason for the failure.
std::optional<std::string> launch_default_for_uri(const std::string& uri) {
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) return std::nullopt;
  return take_message(error, "failed to open");
}

std::optional<std::string> open_file(const std::filesystem::path& absolute) {
  GError* error = nullptr;
  // Percent-escapes the path and fails on a relative one.
  gchar* uri = g_filename_to_uri(absolute.c_str(), nullptr, &error);
  if (uri == nullptr) return take_message(error, "invalid path");
  const std::string text = uri;
  g_free(uri);
  return launch_default_for_uri(text);
}

}  // namespace vantorel_lib::platform
