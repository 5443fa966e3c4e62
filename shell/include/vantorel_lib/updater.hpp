#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "vantorel_storage/expected.hpp"

// Self-update from a static manifest: check for a newer version, download its file,
// verify the minisign signature against the built-in public key, then replace the
// program file atomically. Nothing is written before the signature verifies.
namespace vantorel_lib::updater {

struct Config {
  std::string endpoint;         // the manifest's address
  std::string pubkey;           // base64 of the two-line minisign public-key file
  std::string current_version;  // this program's version
  std::string target;           // the manifest's platform key, e.g. "linux-x86_64"
  std::filesystem::path install_path;  // the file an update replaces
};

struct Update {
  std::string current_version;
  std::string version;
  std::optional<std::string> date;
  std::optional<std::string> body;
  std::string url;
  std::string signature;  // base64 of the minisign signature file
  nlohmann::json raw;
};

template <class T>
using Result = vantorel_storage::Expected<T, std::string>;

// The platform key of this build.
std::string current_target();

// None when the manifest's version is not newer than the current one.
Result<std::optional<Update>> check(const Config& config);

// Fetches the update's file and verifies it against `config.pubkey` when the transfer
// ends: a file that does not verify fails the download. Progress messages:
// {"event":"Started","data":{"contentLength":n|null}}, then
// {"event":"Progress","data":{"chunkLength":n}} per received piece, then
// {"event":"Finished"} once the file has verified.
Result<std::string> download(const Config& config, const Update& update,
                             const std::function<void(const nlohmann::json&)>& progress);

// Verifies `bytes` again (they may come from anywhere), then replaces
// `config.install_path`.
Result<void> install(const Config& config, const Update& update, const std::string& bytes);

// The signature check alone.
Result<void> verify_minisign(const std::string& pubkey_b64, const std::string& signature_b64,
                             const std::string& bytes);

// Whether `candidate` is a newer semantic version than `current`.
bool is_newer(const std::string& candidate, const std::string& current);

}  // namespace vantorel_lib::updater
