#pragma once

#include <string>
#include <string_view>

#include "vantorel_lib/frontend_assets.hpp"

// The desktop program's read-only start-up record: identity, the one window, the
// security policy, the update channel and the embedded front end. Fixed at build time.
namespace vantorel_lib::context {

inline constexpr std::string_view kProductName = "Vantorel";
inline constexpr std::string_view kIdentifier = "app.vantorel.desktop";
inline constexpr std::string_view kProgramName = "vantorel";

// The host under which the app, asset and IPC schemes are addressed.
inline constexpr std::string_view kLoopbackHost = "localhost";

inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self'; img-src 'self' asset: http://asset.localhost https://asset.localhost data: https: "
    "blob:; style-src 'self' 'unsafe-inline'; script-src 'self'; connect-src ipc: http://ipc.localhost";

struct WindowConfig {
  std::string label = "main";
  std::string title = "Vantorel";
  int width = 1280;
  int height = 800;
  int min_width = 720;
  int min_height = 480;
  bool decorations = true;
  bool resizable = true;
  std::string start_path = "/index.html";
};

struct UpdaterConfig {
  std::string endpoint;
  std::string pubkey;  // base64 of the two-line minisign public-key file
  std::string install_path;  // empty: the running program's file
};

// The update channel of this program, fixed when it is built. Defined by the program
// itself: the shipped one carries the maker's channel, a test build its own.
UpdaterConfig update_channel();

struct AppContext {
  std::string product_name;
  std::string version;
  std::string identifier;
  WindowConfig window;
  std::string content_security_policy;
  UpdaterConfig updater;
  const frontend::AssetTable* assets = nullptr;
};

// Assembles the record; its inputs are constants.
AppContext build(const frontend::AssetTable& assets);

}  // namespace vantorel_lib::context
