// The file watcher's thread: reads events, drives the router and coalescer, sends batches
#include "vantorel_storage/watcher.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <system_error>
#include <thread>

#include <spdlog/spdlog.h>

#include "event_router.hpp"
#include "inotify_tree.hpp"
#include "vantorel_storage/unique_fd.hpp"
#include "coalescer.hpp"

namespace vantorel_storage::watcher {

namespace fs = std::filesystem;
using detail::EventRouter;
using detail::InotifyTree;
using detail::RawEvent;
using vantorel_storage::UniqueFd;

namespace {

// Follows symbolic links; any failure counts as "does not exist".
bool exists(const fs::path& abs) {
  struct stat info;
  return ::stat(abs.c_str(), &info) == 0;
}

// Reads the notification queue, feeds the coalescer and sends due batches until the
// stop descriptor becomes readable. Lives on the heap: the router refers to members.
class WatchLoop {
 public:
  WatchLoop(InotifyTree tree, Coalescer coalescer, channel::Sender<VaultChanges> batches, const fs::path& root,
            int stop_fd)
      : tree_(std::move(tree)),
        coalescer_(std::move(coalescer)),
        router_(tree_, coalescer_, root),
        batches_(std::move(batches)),
        stop_fd_(stop_fd) {}
  WatchLoop(const WatchLoop&) = delete;
  WatchLoop& operator=(const WatchLoop&) = delete;

  void run() {
    std::vector<RawEvent> events;
    while (true) {
      pollfd fds[2] = {{stop_fd_, POLLIN, 0}, {tree_.fd(), POLLIN, 0}};
      if (::poll(fds, 2, poll_timeout_ms()) < 0) {
        if (errno == EINTR) continue;
        spdlog::warn("vault watcher stopped: poll failed: {}", std::system_category().message(errno));
        return;
      }
      if (fds[0].revents != 0) return;  // stop requested: pending changes are dropped
      if (fds[1].revents != 0) {
        events.clear();
        if (!tree_.read_events(events)) {
          spdlog::warn("vault watcher stopped: the notification queue cannot be read");
          return;
        }
        router_.handle(events, Clock::now());
      }
      // Tested after events as well, so a steady stream cannot hold a batch past its
      // age cap.
      if (coalescer_.is_due(Clock::now())) {
        VaultChanges batch = coalescer_.flush(exists);
        if (!batch.empty()) batches_.send(std::move(batch));  // a gone receiver drops it
      }
    }
  }

 private:
  // Sleeps until the pending batch falls due, or indefinitely while nothing is pending.
  int poll_timeout_ms() const {
    const auto due = coalescer_.due_at();
    if (!due) return -1;
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*due - Clock::now()).count();
    return static_cast<int>(std::clamp<std::int64_t>(wait, 0, INT_MAX));
  }

  InotifyTree tree_;
  Coalescer coalescer_;
  EventRouter router_;
  channel::Sender<VaultChanges> batches_;
  int stop_fd_;
};

}  // namespace

struct VaultWatcher::Running {
  UniqueFd stop_fd;
  std::thread thread;
};

Expected<std::pair<VaultWatcher, BatchReceiver>, StorageError> VaultWatcher::start(const fs::path& root) {
  auto tree = InotifyTree::open(root);
  if (!tree) return unexpected(std::move(tree).error());
  UniqueFd stop_fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!stop_fd.valid()) return unexpected(StorageError::io(root, std::error_code(errno, std::system_category())));

  // Every watch is in place before start returns, so no later change is missed.
  Coalescer coalescer(Clock::now());
  tree->add_tree(root, fs::path(), [&](const fs::path& rel, const fs::path& abs) {
    if (auto key = detail::note_key(rel)) coalescer.remember(std::move(*key), abs);
  });

  auto [sender, receiver] = channel::unbounded<VaultChanges>();
  auto running = std::make_unique<Running>();
  running->stop_fd = std::move(stop_fd);
  auto loop = std::make_unique<WatchLoop>(std::move(*tree), std::move(coalescer), std::move(sender), root,
                                          running->stop_fd.get());
  try {
    running->thread = std::thread([loop = std::move(loop)] { loop->run(); });
  } catch (const std::system_error& e) {
    return unexpected(StorageError::io(root, e.code()));
  }
  return std::pair<VaultWatcher, BatchReceiver>(VaultWatcher(std::move(running)), std::move(receiver));
}

VaultWatcher::VaultWatcher(std::unique_ptr<Running> running) : running_(std::move(running)) {}
VaultWatcher::VaultWatcher(VaultWatcher&&) noexcept = default;

VaultWatcher& VaultWatcher::operator=(VaultWatcher&& other) noexcept {
  if (this != &other) {
    stop();
    running_ = std::move(other.running_);
  }
  return *this;
}

VaultWatcher::~VaultWatcher() { stop(); }

void VaultWatcher::stop() {
  if (!running_) return;
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = ::write(running_->stop_fd.get(), &one, sizeof one);
  if (running_->thread.joinable()) running_->thread.join();
  running_.reset();
}

}  // namespace vantorel_storage::watcher
