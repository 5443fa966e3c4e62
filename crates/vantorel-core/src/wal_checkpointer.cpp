// Passive checkpoints of a writer's log on a thread of their own
#include "wal_checkpointer.hpp"

#include <sqlite3.h>

namespace vantorel_core::db {

namespace {
// SQLite's automatic-checkpoint size in log pages, which the connections keep: the
// thread checkpoints when the log has grown as far, and the writer gets it back.
constexpr int kAutoCheckpointPages = 1000;
}  // namespace

WalCheckpointer::WalCheckpointer(Connection& writer, PooledConnection checkpointer)
    : writer_(writer), checkpointer_(std::move(checkpointer)) {
  thread_ = std::thread([this] { run(); });
  // Replaces the automatic checkpoint, which is itself a commit hook of this kind.
  sqlite3_wal_hook(writer_.raw(), &WalCheckpointer::on_commit, this);
}

WalCheckpointer::~WalCheckpointer() {
  sqlite3_wal_autocheckpoint(writer_.raw(), kAutoCheckpointPages);
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

int WalCheckpointer::on_commit(void* self, sqlite3* /*db*/, const char* /*schema*/, int log_pages) {
  if (log_pages < kAutoCheckpointPages) return SQLITE_OK;
  auto* checkpointer = static_cast<WalCheckpointer*>(self);
  {
    std::lock_guard lock(checkpointer->mutex_);
    checkpointer->due_ = true;
  }
  checkpointer->wake_.notify_one();
  return SQLITE_OK;
}

void WalCheckpointer::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return due_ || stopping_; });
    if (!due_) return;
    due_ = false;
    lock.unlock();
    // Passive: copies what no reader still needs and gives up on nothing else; what it
    // leaves behind the next checkpoint copies.
    sqlite3_wal_checkpoint_v2(checkpointer_->raw(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    lock.lock();
  }
}

}  // namespace vantorel_core::db
