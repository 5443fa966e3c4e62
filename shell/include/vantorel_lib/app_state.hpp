#pragma once

#include <atomic>
#include <memory>
#include <shared_mutex>

#include <boost/asio/any_io_executor.hpp>

// The desktop process's one shared state: the open vault session, or none.
namespace vantorel_lib::state {

struct VaultSession;  // everything that belongs to the one open vault (vault_session.hpp)

// How the start-up's auto-open task ended; the page may ask after the task's event
// was sent before it listened.
enum class AutoOpenOutcome { Running, Opened, NoVault };

struct AppState {
  // Read lock: long enough to copy handles. Write lock: install, replace or close.
  mutable std::shared_mutex lock;
  std::shared_ptr<VaultSession> session;  // guarded by `lock`
  std::atomic<AutoOpenOutcome> auto_open{AutoOpenOutcome::Running};
  // Where a vault's background work runs (reconcile, lock-state sync, watcher bridge);
  // the desktop set-up sets it to the runtime's task executor before anything opens.
  boost::asio::any_io_executor runtime;
};

}  // namespace vantorel_lib::state
