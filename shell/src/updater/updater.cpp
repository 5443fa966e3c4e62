// The update check and download over libcurl, and the verified replacement.
#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "vantorel_core/atomic_file.hpp"
#include "vantorel_lib/updater.hpp"

namespace vantorel_lib::updater {
namespace {

using nlohmann::json;
using vantorel_storage::unexpected;

// State of one transfer, reached by the curl callback through its user pointer. A null progress
// means that nobody is told of the transfer, as for the manifest.
struct Transfer {
  std::string body;
  const std::function<void(const json&)>* progress = nullptr;
  CURL* handle = nullptr;
  bool started = false;
};

// Runs on the first chunk because the response headers, and with them the length, are known by
// then. The started flag keeps the event to one per transfer.
void announce_start(Transfer& transfer) {
  if (transfer.started || transfer.progress == nullptr) return;
  transfer.started = true;
  // curl reports -1 when the server gave no length, and the event then carries null instead of a
  // number.
  curl_off_t length = -1;
  curl_easy_getinfo(transfer.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  (*transfer.progress)({{"event", "Started"}, {"data", {{"contentLength", length >= 0 ? json(length) : json()}}}});
}

size_t on_data(char* data, size_t size, size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  announce_start(transfer);
  transfer.body.append(data, size * count);
  if (transfer.progress != nullptr) {
    (*transfer.progress)({{"event", "Progress"}, {"data", {{"chunkLength", size * count}}}});
  }
  // curl takes any other count as a write error and aborts the transfer.
  return size * count;
}

// Blocks until the transfer ends and holds the whole body in memory. The callback's pointer to the
// local Transfer stays valid because curl_easy_perform returns only when the transfer is over.
Result<std::string> fetch(const std::string& url, const std::function<void(const json&)>* progress) {
  CURL* handle = curl_easy_init();
  if (handle == nullptr) return unexpected(std::string("could not start a download"));
  Transfer transfer;
  transfer.progress = progress;
  transfer.handle = handle;
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
  // The first URL may be http, but a redirect is followed only to https.
  curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  // Turns an HTTP status of 400 or above into a failed transfer, so that an error page is not
  // taken for a manifest or a package.
  curl_easy_setopt(handle, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, 30L);
  // Keeps curl from using signals for its timeouts, which is unsuited to a program with several
  // threads.
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_USERAGENT, "vantorel-updater");
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, on_data);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
  const CURLcode code = curl_easy_perform(handle);
  if (code == CURLE_OK) announce_start(transfer);  // an empty body still starts and ends
  curl_easy_cleanup(handle);
  if (code != CURLE_OK) return unexpected(fmt::format("download of {} failed: {}", url, curl_easy_strerror(code)));
  return std::move(transfer.body);
}

struct Version {
  long major = 0, minor = 0, patch = 0;
  std::string pre;  // empty for a release
};

// Splits "v1.2.0-beta.1+5" into 1, 2, 0 and the pre-release "beta.1". The build part goes first
// because it may contain a dash itself: "1.2.0+a-b" is a plain release.
std::optional<Version> parse_version(std::string text) {
  if (text.starts_with('v')) text.erase(0, 1);
  if (const auto plus = text.find('+'); plus != std::string::npos) text.resize(plus);
  Version version;
  if (const auto dash = text.find('-'); dash != std::string::npos) {
    version.pre = text.substr(dash + 1);
    text.resize(dash);
  }
  char tail = 0;
  if (std::sscanf(text.c_str(), "%ld.%ld.%ld%c", &version.major, &version.minor, &version.patch, &tail) != 3) {
    return std::nullopt;
  }
  return version;
}

}  // namespace

std::string current_target() {
#if defined(__x86_64__)
  return "linux-x86_64";
#elif defined(__aarch64__)
  return "linux-aarch64";
#else
  return "linux-unknown";
#endif
}

// Compares the parts as numbers, so 1.10.0 is newer than 1.9.0. A version that cannot be parsed on
// either side counts as not newer, and no update is then offered.
bool is_newer(const std::string& candidate, const std::string& current) {
  const auto a = parse_version(candidate);
  const auto b = parse_version(current);
  if (!a || !b) return false;
  if (std::tie(a->major, a->minor, a->patch) != std::tie(b->major, b->minor, b->patch)) {
    return std::tie(a->major, a->minor, a->patch) > std::tie(b->major, b->minor, b->patch);
  }
  if (a->pre.empty() != b->pre.empty()) return a->pre.empty();  // a release follows its pre-releases
  return a->pre > b->pre;
}

Result<std::optional<Update>> check(const Config& config) {
  auto text = fetch(config.endpoint, nullptr);
  if (!text) return unexpected(text.error());
  // With exceptions turned off, bad JSON yields a discarded value, which the is_object test below
  // rejects.
  const json manifest = json::parse(*text, nullptr, false);
  if (!manifest.is_object() || !manifest.contains("version") || !manifest["version"].is_string()) {
    return unexpected(std::string("the update manifest is not valid"));
  }
  const std::string version = manifest["version"].get<std::string>();
  // An empty optional means up to date. This comes before the platform lookup, so a manifest that
  // lacks this target is an error only when it announces a newer version.
  if (!is_newer(version, config.current_version)) return std::optional<Update>();
  const json platforms = manifest.value("platforms", json::object());
  if (!platforms.is_object() || !platforms.contains(config.target) || !platforms[config.target].is_object()) {
    return unexpected(fmt::format("the update manifest has no entry for {}", config.target));
  }
  const json& entry = platforms[config.target];
  // Presence is tested before each access because operator[] on a const json must not be given a
  // missing key.
  if (!entry.contains("url") || !entry["url"].is_string() || !entry.contains("signature") ||
      !entry["signature"].is_string()) {
    return unexpected(std::string("the update manifest entry lacks url or signature"));
  }
  Update update;
  update.current_version = config.current_version;
  update.version = version;
  // The date and the notes are optional: a missing or wrongly typed value leaves the field as it
  // was and does not fail the check.
  if (manifest.contains("pub_date") && manifest["pub_date"].is_string()) update.date = manifest["pub_date"];
  if (manifest.contains("notes") && manifest["notes"].is_string()) update.body = manifest["notes"];
  update.url = entry["url"].get<std::string>();
  update.signature = entry["signature"].get<std::string>();
  update.raw = manifest;
  return std::optional<Update>(std::move(update));
}

Result<std::string> download(const Config& config, const Update& update,
                             const std::function<void(const json&)>& progress) {
  auto bytes = fetch(update.url, &progress);
  if (!bytes) return bytes;
  // A package that does not verify is refused here, so it is never kept for install.
  if (auto verified = verify_minisign(config.pubkey, update.signature, *bytes); !verified) {
    return unexpected(verified.error());
  }
  // Sent only after verification. A listener can therefore see Started and Progress without
  // Finished when the transfer or the signature fails.
  progress({{"event", "Finished"}});
  return bytes;
}

Result<void> install(const Config& config, const Update& update, const std::string& bytes) {
  // The bytes come from the caller, so they are verified again here, before anything touches the
  // disk.
  if (auto verified = verify_minisign(config.pubkey, update.signature, bytes); !verified) {
    return unexpected(verified.error());
  }
  // Written beside the program, executable from the start, then renamed over it: the
  // program file is always either the old one or the complete new one.
  namespace atomic = vantorel_core::atomic_file;
  const auto temp = atomic::temp_path(config.install_path);
  // Takes the error as an argument so that errno is read before unlink can overwrite it.
  const auto failed = [&](const char* step, int error) {
    ::unlink(temp.c_str());
    return unexpected(fmt::format("could not {} {}: {}", step, config.install_path.string(), std::strerror(error)));
  };
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0755);
  if (fd < 0) return failed("write", errno);
  const std::error_code written = atomic::write_all(fd, bytes);
  // Synced before the rename so that a crash cannot leave the program's name on data that never
  // reached the disk. After a failed write the sync is skipped and the write's own error is kept.
  const std::error_code synced = written ? written : atomic::sync(fd);
  ::fchmod(fd, 0755);  // the umask may have taken bits away
  ::close(fd);
  if (written || synced) return failed("write", (written ? written : synced).value());
  // Renaming replaces the directory entry and not the file's contents, so a running program keeps
  // its old file, whereas opening a running executable for writing fails on Linux.
  if (::rename(temp.c_str(), config.install_path.c_str()) != 0) return failed("replace", errno);
  return {};
}

}  // namespace vantorel_lib::updater
