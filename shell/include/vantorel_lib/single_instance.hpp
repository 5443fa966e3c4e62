#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

// One running desktop program per user: a locked file plus a Unix socket on which a
// second launch asks the first to show its window.
namespace vantorel_lib::single_instance {

class Guard {
 public:
  Guard(int lock_fd, int listen_fd, std::filesystem::path socket_path);
  ~Guard();
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;

  // The listening socket; every connection on it is a second launch.
  int listen_fd() const { return listen_fd_; }
  // Accepts and drains one pending connection.
  void accept_one();

 private:
  int lock_fd_;
  int listen_fd_;
  std::filesystem::path socket_path_;
};

// $XDG_RUNTIME_DIR when set and absolute, else the data root.
std::optional<std::filesystem::path> runtime_folder();

// The guard when this is the first instance; none after asking the running one to
// show its window (or when the folder is unusable, `failed` is set).
std::unique_ptr<Guard> acquire(const std::filesystem::path& folder, bool& failed);

}  // namespace vantorel_lib::single_instance
