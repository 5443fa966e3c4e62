#include "vantorel_core/platform.hpp"

#include <pwd.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace vantorel_core::platform {

namespace {

std::optional<std::filesystem::path> absolute_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  std::filesystem::path path(value);
  if (!path.is_absolute()) return std::nullopt;
  return path;
}

}  // namespace

std::optional<std::filesystem::path> home_dir() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    return std::filesystem::path(home);
  }
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* result = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) != 0 || result == nullptr ||
      result->pw_dir == nullptr || *result->pw_dir == '\0') {
    return std::nullopt;
  }
  return std::filesystem::path(result->pw_dir);
}

std::optional<std::filesystem::path> user_data_dir() {
  if (auto xdg = absolute_env("XDG_DATA_HOME")) return xdg;
  auto home = home_dir();
  if (!home) return std::nullopt;
  return *home / ".local" / "share";
}

std::optional<std::filesystem::path> user_config_dir() {
  if (auto xdg = absolute_env("XDG_CONFIG_HOME")) return xdg;
  auto home = home_dir();
  if (!home) return std::nullopt;
  return *home / ".config";
}

void random_bytes(std::span<std::byte> out) {
  if (try_random_bytes(out)) std::abort();  // no safe fallback for identifiers and tokens
}

std::error_code try_random_bytes(std::span<std::byte> out) {
  std::size_t filled = 0;
  while (filled < out.size()) {
    const ssize_t got = getrandom(out.data() + filled, out.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::error_code(errno, std::generic_category());
    }
    filled += static_cast<std::size_t>(got);
  }
  return {};
}

std::optional<FileIdentity> file_identity(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return FileIdentity{static_cast<unsigned long long>(info.st_dev), static_cast<unsigned long long>(info.st_ino)};
}

}  // namespace vantorel_core::platform
