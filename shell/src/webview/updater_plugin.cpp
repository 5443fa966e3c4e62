// The updater's page commands; network and file work runs on the blocking pool.
#include "updater_plugin.hpp"

#include <boost/asio/post.hpp>

#include "desktop_window.hpp"
#include "vantorel_lib/model_folder.hpp"
#include "vantorel_lib/updater.hpp"
#include "vantorel_lib/version.hpp"

namespace vantorel_lib::webview::updater_plugin {
namespace {

using nlohmann::json;

// Carries out an update in three commands linked by resource ids: a check stores the update it
// finds, a download stores the bytes fetched for it, and an install needs both ids. Stored values
// are looked up and copied before the work is posted to the blocking pool, and the posted job then
// calls the resolver.
struct Downloaded {
  std::string bytes;
};

// The target is the configured install path, else the running executable, else an empty path when
// that cannot be determined.
updater::Config config_of(const DesktopWindow& window) {
  const auto& channel = window.context().updater;
  const std::filesystem::path target = !channel.install_path.empty()
                                          ? std::filesystem::path(channel.install_path)
                                          : model_folder::executable_path().value_or(std::filesystem::path());
  return {channel.endpoint, channel.pubkey, kVersion, updater::current_target(), target};
}

void fail(const InvokeResolver& resolve, const std::string& message) { resolve({false, json(message).dump()}); }

// The resource table numbers from 1, so the 0 given for a missing or unsuitable id matches no
// entry.
std::uint32_t rid_arg(const json& args, const char* key) {
  return args.contains(key) && args[key].is_number_unsigned() ? args[key].get<std::uint32_t>() : 0;
}

}  // namespace

bool dispatch(DesktopWindow& window, std::string_view command, const json& args, InvokeResolver resolve) {
  auto& services = window.services();
  if (command == "check") {
    // The configuration is built before posting, but the window is captured by reference and has
    // to outlive the job.
    boost::asio::post(services.blocking, [&window, config = config_of(window), resolve] {
      auto found = updater::check(config);
      if (!found) return fail(resolve, found.error());
      // The result has two layers: the outer one tells failure from success, and an empty inner
      // one means no update, answered as null.
      if (!*found) return resolve({true, "null"});
      const auto& update = **found;
      json description = {{"rid", window.resources().add(update)},
                          {"currentVersion", update.current_version},
                          {"version", update.version},
                          {"date", update.date ? json(*update.date) : json()},
                          {"body", update.body ? json(*update.body) : json()},
                          {"rawJson", update.raw}};
      resolve({true, description.dump()});
    });
    return true;
  }
  if (command == "download") {
    auto update = window.resources().get<updater::Update>(rid_arg(args, "rid"));
    if (!update) return fail(resolve, "unknown update resource"), true;
    const auto channel = args.value("onEvent", json());
    boost::asio::post(services.blocking, [&window, config = config_of(window), update = *update, channel, resolve] {
      auto bytes = updater::download(config, update, [&](const json& message) {
        // Progress is sent only when the page gave a channel number; without one the download runs
        // silently.
        if (channel.is_number_unsigned()) window.events().send_to_channel(channel.get<std::uint64_t>(), message.dump());
      });
      if (!bytes) return fail(resolve, bytes.error());
      // The page receives only the id of the bytes. If the check returned rid 1 and nothing was
      // added since, this is 2.
      resolve({true, json(window.resources().add(Downloaded{std::move(*bytes)})).dump()});
    });
    return true;
  }
  if (command == "install") {
    auto update = window.resources().get<updater::Update>(rid_arg(args, "updateRid"));
    auto bytes = window.resources().get<Downloaded>(rid_arg(args, "bytesRid"));
    // The lookup also compares types, so swapping the two ids fails here just as an unknown id
    // does.
    if (!update || !bytes) return fail(resolve, "unknown update resource"), true;
    boost::asio::post(services.blocking, [config = config_of(window), update = *update, bytes = *bytes, resolve] {
      auto installed = updater::install(config, update, bytes.bytes);
      if (!installed) return fail(resolve, installed.error());
      resolve({true, "null"});
    });
    return true;
  }
  return false;
}

}  // namespace vantorel_lib::webview::updater_plugin
