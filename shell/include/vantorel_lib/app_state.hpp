#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <string>

#include <boost/asio/any_io_executor.hpp>

// The desktop process's one shared state: the open vault session, or none.
namespace vantorel_lib::state {

struct VaultSession;  // everything that belongs to the one open vault (vault_session.hpp)

// How the start-up's auto-open task ended; the page may ask after the task's event
// was sent before it listened.
enum class AutoOpenOutcome { Running, Opened, NoVault };

// Every path the save dialog returned in this run: exports are written only there.
class SaveDialogPaths {
 public:
  void record(const std::string& path) {
    std::lock_guard guard(mutex_);
    paths_.insert(path);
  }
  bool contains(const std::string& path) const {
    std::lock_guard guard(mutex_);
    return paths_.contains(path);
  }

 private:
  mutable std::mutex mutex_;
  std::set<std::string> paths_;
};

struct AppState {
  // Read lock: long enough to copy handles. Write lock: install, replace or close.
  mutable std::shared_mutex lock;
  std::shared_ptr<VaultSession> session;  // guarded by `lock`
  std::atomic<AutoOpenOutcome> auto_open{AutoOpenOutcome::Running};
  SaveDialogPaths save_dialog_paths;
  // Where a vault's background work runs (reconcile, lock-state sync, watcher bridge);
  // the desktop set-up sets it to the runtime's task executor before anything opens.
  boost::asio::any_io_executor runtime;
};

}  // namespace vantorel_lib::state
