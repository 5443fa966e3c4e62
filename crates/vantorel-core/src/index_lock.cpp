// The vault's single index-writer lock (flock on "index.lock"), shared across processes
#include "vantorel_core/index_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "vantorel_core/workspace.hpp"

namespace vantorel_core::index_lock {

namespace {
constexpr auto kRetryPause = std::chrono::milliseconds(25);
}

Result<IndexLock> IndexLock::acquire(const std::filesystem::path& vault_root) {
  auto ws = workspace::Workspace::resolve(vault_root);
  if (!ws) return fail(std::move(ws).error());
  return acquire_in(ws->dir);
}

Result<IndexLock> IndexLock::acquire_in(const std::filesystem::path& workspace_dir) {
  const auto file = workspace_dir / kLockFileName;
  // Write-only, emptied, never through a symbolic link planted in the workspace folder.
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) return fail(CoreError::io(std::error_code(errno, std::system_category())));
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return IndexLock(fd);
    const int err = errno;
    if (err == EWOULDBLOCK) {
      std::this_thread::sleep_for(kRetryPause);
    } else if (err != EINTR) {
      ::close(fd);
      return fail(CoreError::io(std::error_code(err, std::system_category())));
    }
  }
}

IndexLock& IndexLock::operator=(IndexLock&& other) noexcept {
  if (this != &other) {
    release();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

IndexLock::~IndexLock() { release(); }

void IndexLock::release() {
  if (fd_ < 0) return;
  (void)::flock(fd_, LOCK_UN);  // closing the file releases the lock even if this fails
  ::close(fd_);
  fd_ = -1;
}

}  // namespace vantorel_core::index_lock
