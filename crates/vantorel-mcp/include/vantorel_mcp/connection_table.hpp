#pragma once

// The HTTP server's open connections, capped in number, and the choice of which
// one gives way when a new connection arrives at the cap.
#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <mutex>

namespace vantorel_mcp {

// Connections are admitted up to a cap. A connection that is waiting for a request
// head (a new one, an idle keep-alive one, or a client that never finishes its
// head) costs the server nothing to drop, so at the cap the one that has waited
// longest is shed to make room; a new connection is refused only when every
// connection is busy with a request or an event stream. Thread-safe.
class ConnectionTable {
 public:
  class Slot;

  explicit ConnectionTable(std::size_t max_connections);
  ConnectionTable(const ConnectionTable&) = delete;
  ConnectionTable& operator=(const ConnectionTable&) = delete;

  // Admits a new connection, which starts out waiting for a request head. `shed`
  // is called (at most once, from any thread) if the connection is later chosen to
  // give way. None when the cap is reached and no connection can be shed.
  std::unique_ptr<Slot> admit(std::function<void()> shed);
  std::size_t size() const;

 private:
  struct Entry {
    std::function<void()> shed;
    std::list<Entry*>::iterator waiting_at;
    bool waiting = false;
    bool counted = true;
  };

  void set_waiting(Entry& entry, bool waiting);
  void release(Entry& entry);

  std::size_t max_connections_;
  mutable std::mutex mutex_;
  std::size_t count_ = 0;
  std::list<Entry*> waiting_;  // longest waiting first
};

// One admitted connection; releases its place when destroyed.
class ConnectionTable::Slot {
 public:
  ~Slot();
  Slot(const Slot&) = delete;
  Slot& operator=(const Slot&) = delete;

  // The connection waits for the next request head (it may be shed from now on).
  void waiting() { table_.set_waiting(*entry_, true); }
  // The connection serves a request (it is not shed until it waits again).
  void busy() { table_.set_waiting(*entry_, false); }

 private:
  friend class ConnectionTable;
  Slot(ConnectionTable& table, std::unique_ptr<Entry> entry) : table_(table), entry_(std::move(entry)) {}

  ConnectionTable& table_;
  std::unique_ptr<Entry> entry_;
};

}  // namespace vantorel_mcp
