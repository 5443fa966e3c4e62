#pragma once

#include <filesystem>

#include "vantorel_core/error.hpp"

// The one writer lock of a vault's derived index, shared by every process that opens
// the vault: an exclusive advisory lock (flock) on "index.lock" in the workspace folder.
namespace vantorel_core::index_lock {

inline constexpr const char* kLockFileName = "index.lock";

// Holding a value means holding the lock; destroying it releases the lock and closes
// the file. The lock belongs to the open file, so it is not re-entrant: a second
// acquisition, even in the same thread, waits for the first to be released.
class IndexLock {
 public:
  // Resolves the vault's workspace folder and takes the lock on its "index.lock".
  // Waits, polling every 25 ms, for as long as another holder keeps the lock; there is
  // no time-out. The workspace folder is not created here.
  static Result<IndexLock> acquire(const std::filesystem::path& vault_root);
  // The same for a workspace folder already known (for example the folder of an open
  // database).
  static Result<IndexLock> acquire_in(const std::filesystem::path& workspace_dir);

  IndexLock(IndexLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  IndexLock& operator=(IndexLock&& other) noexcept;
  IndexLock(const IndexLock&) = delete;
  IndexLock& operator=(const IndexLock&) = delete;
  ~IndexLock();

 private:
  explicit IndexLock(int fd) : fd_(fd) {}
  void release();
  int fd_;
};

}  // namespace vantorel_core::index_lock

namespace vantorel_core {
using index_lock::IndexLock;
}  // namespace vantorel_core
