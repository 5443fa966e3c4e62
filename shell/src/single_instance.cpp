// The single-instance lock and socket. Both descriptors are close-on-exec, so a
// restart takes them anew; a socket left by a crashed run is replaced.
#include "vantorel_lib/single_instance.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "vantorel_core/platform.hpp"
#include "vantorel_lib/app_context.hpp"

namespace vantorel_lib::single_instance {
namespace {

// Returns false if the path does not fit. sun_path has 108 bytes on Linux, so 107 characters fit
// with their terminator and 108 are refused. The strcpy relies on this check.
bool fill_address(sockaddr_un& address, const std::filesystem::path& path) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  if (path.native().size() >= sizeof address.sun_path) return false;
  std::strcpy(address.sun_path, path.c_str());
  return true;
}

// Tells the running instance to show its window.
void notify_running(const std::filesystem::path& socket_path) {
  sockaddr_un address;
  if (!fill_address(address, socket_path)) return;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    const char message[] = "show\n";
    // Sends the five bytes of "show\n" without the terminator. Failure is ignored: this process
    // gives way to the lock's holder in any case.
    [[maybe_unused]] auto written = ::write(fd, message, sizeof message - 1);
  }
  ::close(fd);
}

}  // namespace

// Takes ownership of both descriptors and of the socket file, which the destructor closes and
// removes.
Guard::Guard(int lock_fd, int listen_fd, std::filesystem::path socket_path)
    : lock_fd_(lock_fd), listen_fd_(listen_fd), socket_path_(std::move(socket_path)) {}

// The lock is released last. Were it released before the unlink, a new instance could take it and
// bind its own socket, which this unlink would then remove.
Guard::~Guard() {
  ::close(listen_fd_);
  ::unlink(socket_path_.c_str());
  ::close(lock_fd_);
}

void Guard::accept_one() {
  // The listening socket is non-blocking, so with no connection waiting this fails at once and the
  // method returns.
  const int client = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
  if (client < 0) return;
  char buffer[64];
  [[maybe_unused]] auto read = ::read(client, buffer, sizeof buffer);
  ::close(client);
}

std::optional<std::filesystem::path> runtime_folder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // Only an absolute path is accepted; an unset, empty or relative one leads to the user data
  // folder instead.
  if (runtime != nullptr && runtime[0] == '/') return std::filesystem::path(runtime);
  auto data = vantorel_core::platform::user_data_dir();
  if (!data) return std::nullopt;
  return *data / "Vantorel";
}

// Has three outcomes: a Guard means this process holds the lock and listens; null with failed
// false means the lock was not free and its holder was notified; null with failed true means the
// lock file or the socket could not be set up.
std::unique_ptr<Guard> acquire(const std::filesystem::path& folder, bool& failed) {
  failed = false;
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  const std::string base = std::string(context::kIdentifier);
  const auto lock_path = folder / (base + ".lock");
  const auto socket_path = folder / (base + ".sock");
  const int lock_fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock_fd < 0) {
    failed = true;
    return nullptr;
  }
  // LOCK_NB returns at once instead of waiting for the other instance to end. The kernel drops the
  // lock when its holder dies, so a lock file left on disk does not stop the next start.
  if (::flock(lock_fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(lock_fd);
    notify_running(socket_path);
    return nullptr;
  }
  // We hold the lock: any socket file is left over from a run that ended abruptly.
  ::unlink(socket_path.c_str());
  sockaddr_un address;
  const int listen_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (listen_fd < 0 || !fill_address(address, socket_path) ||
      ::bind(listen_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listen_fd, 4) != 0) {
    if (listen_fd >= 0) ::close(listen_fd);
    ::close(lock_fd);
    failed = true;
    return nullptr;
  }
  // From here on the Guard closes both descriptors; the failure paths above had to do so
  // themselves.
  return std::make_unique<Guard>(lock_fd, listen_fd, socket_path);
}

}  // namespace vantorel_lib::single_instance
