// Atomic replacement and creation of note files, renames that never replace by
// accident, and the real location of a path through symbolic links.
#include "vantorel_core/note_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <deque>
#include <vector>

#include <fmt/format.h>

#include "note_files_internal.hpp"
#include "vantorel_core/atomic_file.hpp"
#include "vantorel_storage/path.hpp"
#include "vantorel_storage/unique_fd.hpp"

namespace vantorel_core::note_files {

namespace {

namespace fs = std::filesystem;
using vantorel_storage::Expected;
using vantorel_storage::unexpected;
using vantorel_storage::UniqueFd;

constexpr int kMaxLinks = 40;

std::error_code last_error() { return std::error_code(errno, std::generic_category()); }

int open_retrying(const char* path, int flags, mode_t mode) {
  for (;;) {
    const int fd = ::open(path, flags, mode);
    if (fd >= 0 || errno != EINTR) return fd;
  }
}

// Makes a finished rename durable; a failure here changes nothing about the result.
void sync_folder(const fs::path& folder) {
  const int fd = open_retrying(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

fs::path folder_of(const fs::path& target) {
  fs::path parent = target.parent_path();
  return parent.empty() ? fs::path(".") : parent;
}

// A complete, flushed write temporary beside `target`, or the error (nothing left
// behind then). `mode` is applied before the first byte when given.
Expected<fs::path, std::error_code> write_temporary(const fs::path& target, std::string_view bytes,
                                                     std::optional<mode_t> mode) {
  const fs::path folder = folder_of(target);
  (void)remove_stale_temporaries(folder);
  const fs::path temp = folder / detail::new_temporary_name();
  const int raw = open_retrying(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (raw < 0) return unexpected(last_error());
  UniqueFd fd(raw);
  const auto abandon = [&](std::error_code error) {
    ::unlink(temp.c_str());
    return unexpected(error);
  };
  if (mode && ::fchmod(fd.get(), *mode) != 0) return abandon(last_error());
  if (auto error = atomic_file::write_all(fd.get(), bytes)) return abandon(error);
  if (auto error = atomic_file::sync(fd.get())) return abandon(error);
  if (auto error = fd.close()) return abandon(error);
  return temp;
}

// Moves a file into place unless the destination exists. Where the file system
// cannot refuse the replacement itself, a hard link can (for files; folders are left
// a check right before the rename). Not durable yet: the caller syncs the folder.
std::error_code move_no_replace(const fs::path& from, const fs::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  if (errno != EINVAL && errno != ENOSYS) return last_error();
  struct stat info {};
  if (::lstat(from.c_str(), &info) != 0) return last_error();
  if (!S_ISDIR(info.st_mode)) {
    if (::link(from.c_str(), to.c_str()) != 0) return last_error();
    if (::unlink(from.c_str()) != 0) {
      const auto error = last_error();
      ::unlink(to.c_str());
      return error;
    }
    return {};
  }
  if (::lstat(to.c_str(), &info) == 0) return std::make_error_code(std::errc::file_exists);
  if (::rename(from.c_str(), to.c_str()) != 0) return last_error();
  return {};
}

}  // namespace

std::string os_error_text(std::error_code code) {
  return fmt::format("{} (os error {})", code.message(), code.value());
}

Expected<fs::path, std::error_code> real_location(const fs::path& absolute) {
  std::deque<fs::path> pending(absolute.begin(), absolute.end());
  fs::path resolved = "/";
  int links = 0;
  while (!pending.empty()) {
    const fs::path part = std::move(pending.front());
    pending.pop_front();
    if (part.empty() || part == "." || part == "/") continue;
    if (part == "..") {
      resolved = resolved.parent_path();
      continue;
    }
    fs::path candidate = resolved / part;
    std::error_code ec;
    const auto status = fs::symlink_status(candidate, ec);
    if (ec || !fs::exists(status) || !fs::is_symlink(status)) {
      // Missing entries stay as written: nothing below them can be a link either.
      resolved = std::move(candidate);
      continue;
    }
    if (++links > kMaxLinks) return unexpected(std::make_error_code(std::errc::too_many_symbolic_link_levels));
    const fs::path target = fs::read_symlink(candidate, ec);
    if (ec) return unexpected(ec);
    if (target.is_absolute()) resolved = "/";
    const std::vector<fs::path> parts(target.begin(), target.end());
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) pending.push_front(*it);
  }
  return resolved;
}

bool is_within(const fs::path& root, const fs::path& path) {
  auto root_it = root.begin();
  auto path_it = path.begin();
  for (; root_it != root.end(); ++root_it, ++path_it) {
    if (root_it->empty()) continue;  // a trailing separator of the root
    if (path_it == path.end() || *root_it != *path_it) return false;
  }
  return true;
}

Expected<std::string, std::error_code> read_bytes(const fs::path& path) {
  const int raw = open_retrying(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK, 0);
  if (raw < 0) return unexpected(last_error());
  UniqueFd fd(raw);
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return unexpected(last_error());
  if (S_ISDIR(info.st_mode)) return unexpected(std::make_error_code(std::errc::is_a_directory));
  if (!S_ISREG(info.st_mode)) return unexpected(std::make_error_code(std::errc::invalid_argument));
  // Read straight into a buffer of the file's size: no doubling growth for large notes.
  std::string out;
  out.resize(static_cast<std::size_t>(info.st_size));
  std::size_t filled = 0;
  for (;;) {
    if (filled == out.size()) out.resize(out.size() + 64 * 1024);  // the file grew meanwhile
    const ssize_t n = ::read(fd.get(), out.data() + filled, out.size() - filled);
    if (n < 0) {
      if (errno == EINTR) continue;
      return unexpected(last_error());
    }
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  out.resize(filled);
  return out;
}

std::string normalize_body(std::string_view text) {
  std::string out(text);
  normalize_body_in_place(out);
  return out;
}

void normalize_body_in_place(std::string& text) {
  const std::size_t bom = text.size() - vantorel_storage::path::strip_utf8_bom(text).size();
  std::size_t out = 0;
  for (std::size_t i = bom; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    text[out++] = text[i];
  }
  text.resize(out);
}

std::error_code replace_file(const fs::path& target, std::string_view bytes) {
  struct stat existing {};
  std::optional<mode_t> mode;
  if (::stat(target.c_str(), &existing) == 0) {
    if (S_ISDIR(existing.st_mode)) return std::make_error_code(std::errc::is_a_directory);
    if (!S_ISREG(existing.st_mode)) return std::make_error_code(std::errc::invalid_argument);
    mode = existing.st_mode & 07777;
  } else if (errno != ENOENT) {
    return last_error();
  }
  auto temp = write_temporary(target, bytes, mode);
  if (!temp) return temp.error();
  if (::rename(temp->c_str(), target.c_str()) != 0) {
    const auto error = last_error();
    ::unlink(temp->c_str());
    return error;
  }
  sync_folder(folder_of(target));
  return {};
}

std::error_code create_new_file(const fs::path& target, std::string_view bytes) {
  // Refused before any byte is written when the name is taken; the move below refuses
  // it again for an entry that appears meanwhile.
  struct stat existing {};
  if (::lstat(target.c_str(), &existing) == 0) return std::make_error_code(std::errc::file_exists);
  if (errno != ENOENT) return last_error();
  auto temp = write_temporary(target, bytes, std::nullopt);
  if (!temp) return temp.error();
  if (auto error = move_no_replace(*temp, target)) {
    ::unlink(temp->c_str());
    return error;
  }
  sync_folder(folder_of(target));
  return {};
}

std::error_code rename_no_replace(const fs::path& from, const fs::path& to) {
  if (auto error = move_no_replace(from, to)) return error;
  sync_folder(folder_of(to));
  return {};
}

std::error_code rename_replace(const fs::path& from, const fs::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return last_error();
  sync_folder(folder_of(to));
  return {};
}

}  // namespace vantorel_core::note_files
