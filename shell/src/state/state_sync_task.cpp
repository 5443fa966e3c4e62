// The periodic lock-state sync of one open vault.
#include <atomic>

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>

#include "vantorel_core/state_sync.hpp"
#include "vantorel_lib/logging.hpp"
#include "vantorel_lib/vault_open.hpp"

namespace vantorel_lib::commands {

namespace {

constexpr auto kSyncPeriod = std::chrono::seconds(30);

// Runs one pass per tick on its own strand; aborting cancels the pending wait there.
class StateSyncTask final : public state::AbortHandle, public std::enable_shared_from_this<StateSyncTask> {
 public:
  StateSyncTask(AppHandle& app, const boost::asio::any_io_executor& runtime, std::filesystem::path root,
                vantorel_core::db::Pool pool)
      : app_(app), strand_(boost::asio::make_strand(runtime)), timer_(strand_), root_(std::move(root)),
        pool_(std::move(pool)) {}

  void start() {
    boost::asio::post(strand_, [self = shared_from_this()] { self->tick(); });
  }

  void abort() override {
    if (aborted_.exchange(true)) return;
    boost::asio::post(strand_, [self = shared_from_this()] { self->timer_.cancel(); });
  }

 private:
  void tick() {
    if (aborted_) return;
    // A late tick sets the next one a full period after it: missed ticks are not made up.
    timer_.expires_after(kSyncPeriod);
    if (auto changed = vantorel_core::state_sync::sync_once(root_, pool_); !changed) {
      logging::logger("vantorel_lib::commands")
          ->warn("state_sync: sync_once failed error={:?}", changed.error().message());
    } else if (*changed && !aborted_) {
      app_.emit("vault://locks-changed", "null");
    }
    if (aborted_) return;
    timer_.async_wait([self = shared_from_this()](const boost::system::error_code& ec) {
      if (!ec) self->tick();
    });
  }

  AppHandle& app_;
  boost::asio::strand<boost::asio::any_io_executor> strand_;
  boost::asio::steady_timer timer_;
  std::filesystem::path root_;
  vantorel_core::db::Pool pool_;
  std::atomic<bool> aborted_{false};
};

}  // namespace

std::shared_ptr<state::AbortHandle> spawn_state_sync(AppHandle& app, const boost::asio::any_io_executor& runtime,
                                                     std::filesystem::path vault_root, vantorel_core::db::Pool pool) {
  auto task = std::make_shared<StateSyncTask>(app, runtime, std::move(vault_root), std::move(pool));
  task->start();
  return task;
}

}  // namespace vantorel_lib::commands
