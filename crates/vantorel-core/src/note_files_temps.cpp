// Write temporaries: their recognisable names and the removal of those a dead write
// left behind.
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>

#include "note_files_internal.hpp"
#include "ids.hpp"
#include "vantorel_core/note_files.hpp"

namespace vantorel_core::note_files {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kPrefix = ".vantorel-";
constexpr std::string_view kSuffix = ".tmp";
// The exact length of the id part: with prefix and suffix, a full temporary name has 10 + 26 + 4 =
// 40 characters.
constexpr std::size_t kIdLength = 26;

// Upper-case Crockford base-32, the alphabet of the ids.
bool is_id(std::string_view text) {
  if (text.size() != kIdLength) return false;
  for (const char c : text) {
    const bool digit = c >= '0' && c <= '9';
    const bool letter = c >= 'A' && c <= 'Z' && c != 'I' && c != 'L' && c != 'O' && c != 'U';
    if (!digit && !letter) return false;
  }
  return true;
}

// Only regular files that are old enough, looked at without following links.
bool remove_if_stale(const fs::path& file, std::time_t now) {
  struct stat info {};
  if (::lstat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  // A younger file may belong to a write still in progress, and unlinking it would make that
  // write's rename fail. A modification time in the future gives a negative age, so such a file
  // stays too.
  if (now - info.st_mtim.tv_sec < kStaleTemporaryAge.count()) return false;
  return ::unlink(file.c_str()) == 0;
}

}  // namespace

namespace detail {
std::string new_temporary_name() { return std::string(kPrefix) + ids::new_id() + std::string(kSuffix); }
}  // namespace detail

// Accepts two forms once the suffix is cut: the prefix plus an id, as new_temporary_name builds
// it, or a bare dot plus an id. The id check keeps a user's own ".draft.tmp" from being deleted.
bool is_write_temporary(std::string_view name) {
  if (!name.ends_with(kSuffix)) return false;
  name.remove_suffix(kSuffix.size());
  if (name.starts_with(kPrefix)) return is_id(name.substr(kPrefix.size()));
  return name.starts_with('.') && is_id(name.substr(1));
}

std::size_t remove_stale_temporaries(const fs::path& folder) {
  const std::time_t now = std::time(nullptr);
  std::size_t removed = 0;
  std::error_code ec;
  // A folder that cannot be opened sets ec and yields 0; an error midway ends the loop with the
  // count so far. write_temporary ignores the result, so clean-up never blocks a write.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (is_write_temporary(it->path().filename().native()) && remove_if_stale(it->path(), now)) ++removed;
  }
  return removed;
}

std::size_t remove_stale_temporaries_below(const fs::path& vault_root) {
  const std::time_t now = std::time(nullptr);
  std::size_t removed = 0;
  std::error_code ec;
  // Without the follow option, linked directories are not entered, so the walk stays below
  // vault_root.
  fs::recursive_directory_iterator it(vault_root, fs::directory_options::skip_permission_denied, ec);
  for (const fs::recursive_directory_iterator end; !ec && it != end; it.increment(ec)) {
    if (is_write_temporary(it->path().filename().native()) && remove_if_stale(it->path(), now)) ++removed;
  }
  return removed;
}

}  // namespace vantorel_core::note_files
