// Whole-file replacement through a locked, flushed temporary sibling renamed over the target
#include "vantorel_core/atomic_file.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "vantorel_storage/unique_fd.hpp"

namespace vantorel_core::atomic_file {

namespace {

using vantorel_storage::Expected;
using vantorel_storage::unexpected;

std::error_code last_error() { return std::error_code(errno, std::generic_category()); }

bool same_file(int fd, const std::filesystem::path& path) {
  struct stat by_fd {};
  struct stat by_name {};
  if (::fstat(fd, &by_fd) != 0 || ::lstat(path.c_str(), &by_name) != 0) return false;
  return by_fd.st_dev == by_name.st_dev && by_fd.st_ino == by_name.st_ino;
}

// Opens the temporary file and takes the writers' lock on it. A writer that held the
// lock before us may have renamed that very file over the target meanwhile; then the
// name no longer leads to our descriptor and we open the new one.
Expected<int, std::error_code> open_locked(const std::filesystem::path& temp, Access access) {
  const mode_t mode = access == Access::OwnerOnly ? 0600 : 0666;
  for (;;) {
    // O_NONBLOCK: a FIFO planted under the name fails instead of blocking the writer.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode);
    if (fd < 0) {
      if (errno == EINTR) continue;
      return unexpected(last_error());
    }
    int locked = 0;
    do {
      locked = ::flock(fd, LOCK_EX);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
      const auto error = last_error();
      ::close(fd);
      return unexpected(error);
    }
    if (same_file(fd, temp)) return fd;
    ::close(fd);
  }
}

// A left-over temporary file keeps the permissions it was created with; a secret
// must not land in one that others can read, so its mode is set before any byte.
std::error_code prepare(int fd, Access access) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return last_error();
  if (!S_ISREG(info.st_mode)) return std::make_error_code(std::errc::invalid_argument);
  if (access == Access::OwnerOnly && (info.st_mode & 07777) != 0600 && ::fchmod(fd, 0600) != 0) return last_error();
  return {};
}

}  // namespace

std::error_code write_all(int fd, std::string_view bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    written += static_cast<std::size_t>(n);
  }
  return {};
}

std::error_code sync(int fd) {
  int result = 0;
  do {
    result = ::fsync(fd);
  } while (result != 0 && errno == EINTR);
  return result == 0 ? std::error_code() : last_error();
}

std::filesystem::path temp_path(const std::filesystem::path& target) {
  std::filesystem::path temp = target;
  temp += ".tmp";
  return temp;
}

Expected<void, Failure> write(const std::filesystem::path& target, std::string_view bytes, Access access) {
  const std::filesystem::path temp = temp_path(target);
  auto opened = open_locked(temp, access);
  if (!opened) return unexpected(Failure{Stage::Create, opened.error()});
  vantorel_storage::UniqueFd fd(*opened);  // closed on every path out

  // The lock is still held here, so the name is ours to remove after a failure.
  const auto abandon = [&](Stage stage, std::error_code code) {
    ::unlink(temp.c_str());
    return unexpected(Failure{stage, code});
  };
  if (auto error = prepare(fd.get(), access)) return abandon(Stage::Create, error);
  if (::ftruncate(fd.get(), 0) != 0) return abandon(Stage::Write, last_error());
  if (auto error = write_all(fd.get(), bytes)) return abandon(Stage::Write, error);
  // A failed flush means the data may never reach the disk: the old file must stay.
  if (auto error = sync(fd.get())) return abandon(Stage::Sync, error);
  if (::rename(temp.c_str(), target.c_str()) != 0) return abandon(Stage::Rename, last_error());
  return {};
}

Result<void> write_or_io(const std::filesystem::path& target, std::string_view bytes, Access access) {
  auto written = write(target, bytes, access);
  if (!written) return fail(CoreError::io(written.error().code));
  return {};
}

}  // namespace vantorel_core::atomic_file
