// Linux stand-ins for the operating-system services: home, data, config and documents folders
#include "vantorel_core/platform.hpp"

#include <malloc.h>
#include <pwd.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string_view>
#include <vector>

#include "vantorel_core/path_text.hpp"

namespace vantorel_core::platform {

namespace {

// Unset, empty and relative values are treated alike, so callers fall back to their defaults; the
// XDG base directory rules also ask for relative paths to be ignored.
std::optional<std::filesystem::path> absolute_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  std::filesystem::path path(value);
  if (!path.is_absolute()) return std::nullopt;
  return path;
}

// The value of `XDG_DOCUMENTS_DIR="…"` in a user-dirs.dirs text: "$HOME/…" or absolute.
std::optional<std::filesystem::path> documents_from_user_dirs(std::istream& in, const std::filesystem::path& home) {
  std::string line;
  while (std::getline(in, line)) {
    constexpr std::string_view kKey = "XDG_DOCUMENTS_DIR=";
    std::string_view text(line);
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    // Commented-out lines start with '#' and drop out here too.
    if (!text.starts_with(kKey)) continue;
    text.remove_prefix(kKey.size());
    if (text.size() < 2 || text.front() != '"') continue;
    // The search starts at 1 to pass the opening quote. For "$HOME/Docs" in quotes, close is 11
    // and the value is the 10 characters between.
    const auto close = text.find('"', 1);
    if (close == std::string_view::npos) continue;
    const std::string_view value = text.substr(1, close - 1);
    // Cutting 6 characters removes "$HOME/", leaving a path to append to home. A value of none of
    // the three forms is skipped and the search goes on with the next line.
    if (value.starts_with("$HOME/")) return home / std::filesystem::path(std::string(value.substr(6)));
    if (value == "$HOME") return home;
    if (value.starts_with('/')) return std::filesystem::path(std::string(value));
  }
  return std::nullopt;
}

bool valid_utf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const int length = path_text::sequence_length(text, i);
    if (length <= 0) return false;
    i += static_cast<std::size_t>(length);
  }
  return true;
}

}  // namespace

// HOME wins; the password database is asked only when the variable is unset or empty.
std::optional<std::filesystem::path> home_dir() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    return std::filesystem::path(home);
  }
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf returns -1 when the system names no limit, hence the fixed size.
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* result = nullptr;
  // A user without an entry is reported as success with a null result, so both must be tested.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) != 0 || result == nullptr ||
      result->pw_dir == nullptr || *result->pw_dir == '\0') {
    return std::nullopt;
  }
  // pw_dir points into buffer, so the path has to be copied out before the function ends.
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

// Tries the environment, then user-dirs.dirs in the config folder, then "Documents" under home.
// Whether the resulting folder exists is not checked.
std::optional<std::filesystem::path> documents_dir() {
  if (auto xdg = absolute_env("XDG_DOCUMENTS_DIR")) return xdg;
  auto home = home_dir();
  if (!home) return std::nullopt;
  if (auto config = user_config_dir()) {
    std::ifstream dirs(*config / "user-dirs.dirs");
    if (dirs) {
      if (auto found = documents_from_user_dirs(dirs, *home)) return found;
    }
  }
  return *home / "Documents";
}

// The first variable with a usable value decides. "de_DE.UTF-8" is cut to "de_DE" and becomes
// "de-DE"; "C" and "POSIX" mean no preference, and later variables are not consulted for them.
std::optional<std::string> preferred_language() {
  std::string_view value;
  for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* text = std::getenv(name);
    if (text == nullptr || *text == '\0') continue;
    value = text;
    // LANGUAGE may hold a list: "de:en" gives "de". If the first entry is empty, the loop moves on
    // to the next variable.
    if (std::string_view(name) == "LANGUAGE") value = value.substr(0, value.find(':'));
    if (!value.empty()) break;
  }
  value = value.substr(0, value.find_first_of(".@"));
  if (value.empty() || value == "C" || value == "POSIX" || !valid_utf8(value)) return std::nullopt;
  std::string tag(value);
  for (char& c : tag) {
    if (c == '_') c = '-';
  }
  return tag;
}

void random_bytes(std::span<std::byte> out) {
  // An error code converts to true when it holds a failure.
  if (try_random_bytes(out)) std::abort();  // no safe fallback for identifiers and tokens
}

std::error_code try_random_bytes(std::span<std::byte> out) {
  std::size_t filled = 0;
  while (filled < out.size()) {
    // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop
    // continues from what is already filled. On failure the buffer may be partly written.
    const ssize_t got = getrandom(out.data() + filled, out.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::error_code(errno, std::generic_category());
    }
    filled += static_cast<std::size_t>(got);
  }
  return {};
}

// With glibc, this hands unused heap pages back to the system.
void release_free_memory() { malloc_trim(0); }

// Inode numbers are unique only within one file system, so the device is part of the identity.
// stat follows symbolic links, so a link and its target compare equal.
std::optional<FileIdentity> file_identity(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return FileIdentity{static_cast<unsigned long long>(info.st_dev), static_cast<unsigned long long>(info.st_ino)};
}

}  // namespace vantorel_core::platform
