// Saving an attachment into the vault under a sanitised name that never overwrites a file
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include <fmt/format.h>

#include "vantorel_core/attachments.hpp"
#include "ids.hpp"
#include "vantorel_core/path_text.hpp"
#include "vantorel_storage/unicode.hpp"
#include "vantorel_storage/unique_fd.hpp"

namespace vantorel_core::attachments {

namespace {

namespace unicode = vantorel_storage::unicode;
using vantorel_storage::UniqueFd;

constexpr int kMaxSuffix = 9999;

CoreError errno_error(int err) { return CoreError::io(std::error_code(err, std::system_category())); }

std::string candidate_name(std::string_view stem, std::string_view ext, int n) {
  std::string name(stem);
  if (n > 0) name += fmt::format("-{}", n);
  if (!ext.empty()) {
    name.push_back('.');
    name.append(ext);
  }
  return name;
}

struct CreatedFile {
  std::string name;
  UniqueFd fd;
};

// Creates the first free candidate exclusively in the open folder: a name that is
// taken, even by a file that appeared a moment ago or by a dangling link, is passed over.
Result<CreatedFile> create_unique(int dir_fd, std::string_view stem, std::string_view ext) {
  for (int n = 0; n <= kMaxSuffix; ++n) {
    std::string name = candidate_name(stem, ext, n);
    int fd = ::openat(dir_fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) return CreatedFile{std::move(name), UniqueFd(fd)};
    if (errno != EEXIST) return fail(errno_error(errno));
  }
  return fail(CoreError::invalid_vault(fmt::format("could not find unique name for {}.{}", stem, ext)));
}

Result<UniqueFd> open_folder(const std::filesystem::path& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return fail(errno_error(errno));
  return UniqueFd(fd);
}

// The requested name with separators and control characters replaced, trimmed, and
// without leading dots.
std::string clean_name(std::string_view requested) {
  std::string cleaned(requested);
  for (char& c : cleaned) {
    if (c == '\0' || c == '\t' || c == '\n' || c == '\r' || c == '/' || c == '\\') c = '_';
  }
  std::string_view trimmed = unicode::trim(cleaned);
  while (trimmed.starts_with('.')) trimmed.remove_prefix(1);
  return std::string(trimmed);
}

// A hint becomes part of a file name: it counts when empty (no extension) or a short
// run of ASCII letters and digits; anything else ("../x", "svg+xml") counts as not given.
bool usable_hint(std::string_view hint) {
  if (hint.empty()) return true;
  if (hint.size() > 8) return false;
  for (char c : hint) {
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!alnum) return false;
  }
  return true;
}

// The folder part of the note path, with ".." resolved against what precedes it; none
// when it climbs out of the vault.
std::optional<std::filesystem::path> lexical_folder(std::string_view note_rel_path) {
  std::string_view trimmed = unicode::trim(note_rel_path);
  while (trimmed.starts_with('/')) trimmed.remove_prefix(1);
  const std::filesystem::path parent = std::filesystem::path(std::string(trimmed)).parent_path();
  std::vector<std::filesystem::path> kept;
  for (const auto& component : parent) {
    if (component.empty() || component == ".") continue;
    if (component == "..") {
      if (kept.empty()) return std::nullopt;
      kept.pop_back();
      continue;
    }
    kept.push_back(component);
  }
  std::filesystem::path out;
  for (const auto& component : kept) out /= component;
  return out;
}

bool is_within(const std::filesystem::path& path, const std::filesystem::path& root) {
  auto p = path.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++p) {
    if (r->empty()) continue;  // a trailing separator
    if (p == path.end() || *p != *r) return false;
  }
  return true;
}

// The folder, following every symbolic link of its existing part, is inside the vault.
bool really_within(const std::filesystem::path& folder, const std::filesystem::path& vault_real) {
  std::error_code ec;
  const auto real = std::filesystem::weakly_canonical(folder, ec);
  return !ec && is_within(real, vault_real);
}

}  // namespace

Result<std::filesystem::path> pick_unique(const std::filesystem::path& folder, std::string_view stem,
                                          std::string_view ext) {
  auto dir = open_folder(folder);
  if (!dir) return fail(std::move(dir).error());
  auto created = create_unique(dir->get(), stem, ext);
  if (!created) return fail(std::move(created).error());
  return folder / created->name;
}

Result<std::string> save_bytes(const std::filesystem::path& vault_root, std::optional<std::string_view> note_rel_path,
                               std::string_view requested_name, std::optional<std::string_view> ext_hint,
                               std::string_view bytes) {
  const std::string fallback_ext = ext_hint && usable_hint(*ext_hint) ? std::string(*ext_hint) : "bin";
  const std::string name = clean_name(requested_name);
  std::string stem;
  std::string ext;
  const auto dot = name.rfind('.');
  if (name.empty()) {
    stem = ids::new_id();
    ext = fallback_ext;
  } else if (dot != std::string::npos && name.size() - dot - 1 >= 1 && name.size() - dot - 1 <= 8) {
    stem = name.substr(0, dot);
    ext = name.substr(dot + 1);
  } else {
    stem = name;
    ext = fallback_ext;
  }
  ext = unicode::to_lower(ext);

  std::filesystem::path folder_rel;
  const std::string shown_name = candidate_name(stem, ext, 0);
  if (note_rel_path) {
    auto folder = lexical_folder(*note_rel_path);
    if (!folder) {
      std::string_view trimmed = unicode::trim(*note_rel_path);
      while (trimmed.starts_with('/')) trimmed.remove_prefix(1);
      const auto would_be = vault_root / std::filesystem::path(std::string(trimmed)).parent_path() / shown_name;
      return fail(CoreError::invalid_vault("attachment escaped vault: " + path_text::display(would_be)));
    }
    folder_rel = std::move(*folder);
  }
  const std::filesystem::path folder = folder_rel.empty() ? vault_root : vault_root / folder_rel;
  auto escaped = [&] {
    return CoreError::invalid_vault("attachment escaped vault: " + path_text::display(folder / shown_name));
  };

  std::error_code ec;
  const auto vault_real = std::filesystem::canonical(vault_root, ec);
  if (ec) return fail(CoreError::io(ec));
  // Symbolic links inside the vault must not lead the new folders or the file outside it.
  if (!really_within(folder, vault_real)) return fail(escaped());
  std::filesystem::create_directories(folder, ec);
  if (ec) return fail(CoreError::io(ec));
  const auto folder_real = std::filesystem::canonical(folder, ec);
  if (ec) return fail(CoreError::io(ec));
  if (!is_within(folder_real, vault_real)) return fail(escaped());

  auto dir = open_folder(folder_real);
  if (!dir) return fail(std::move(dir).error());
  auto created = create_unique(dir->get(), stem, ext);
  if (!created) return fail(std::move(created).error());

  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(created->fd.get(), bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      // The file is ours (created exclusively): remove the partial copy.
      ::unlinkat(dir->get(), created->name.c_str(), 0);
      return fail(errno_error(err));
    }
    written += static_cast<std::size_t>(n);
  }
  return to_posix(folder_rel / created->name);
}

}  // namespace vantorel_core::attachments
