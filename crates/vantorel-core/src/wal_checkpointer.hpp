#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

#include "vantorel_core/db.hpp"

namespace vantorel_core::db {

// Moves the write-ahead log's checkpoints of one writing connection to a thread of
// their own while it lives. SQLite otherwise copies the log into the database file
// (and syncs both) inside the commit that grew the log past its automatic-checkpoint
// size, on the writer's thread; a long run of large commits (a full scan) then spends
// a good part of its time there. Here the writer's commit only wakes the thread, which
// checkpoints passively on a second connection (never waiting for readers or the
// writer) while the writer goes on. On destruction the last checkpoint is finished and
// the writer's automatic checkpoint is back as before.
class WalCheckpointer {
 public:
  WalCheckpointer(Connection& writer, PooledConnection checkpointer);
  WalCheckpointer(const WalCheckpointer&) = delete;
  WalCheckpointer& operator=(const WalCheckpointer&) = delete;
  ~WalCheckpointer();

 private:
  static int on_commit(void* self, sqlite3* db, const char* schema, int log_pages);
  void run();

  Connection& writer_;
  PooledConnection checkpointer_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool due_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace vantorel_core::db
