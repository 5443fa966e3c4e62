// The capped table of the HTTP server's open connections.
#include "vantorel_mcp/connection_table.hpp"

#include <utility>

namespace vantorel_mcp {

// Keeps the number of open connections within a cap and, when it is reached, makes room by
// shedding the connection that has waited longest for a request. admit counts a newcomer and lists
// it as waiting, set_waiting moves it out of and back into that list, and the slot's destructor
// takes it out again. One mutex guards the count, the list and the entries' flags.
ConnectionTable::ConnectionTable(std::size_t max_connections) : max_connections_(max_connections) {}

std::unique_ptr<ConnectionTable::Slot> ConnectionTable::admit(std::function<void()> shed) {
  auto entry = std::make_unique<Entry>();
  entry->shed = std::move(shed);
  std::function<void()> shed_other;
  {
    std::lock_guard lock(mutex_);
    if (count_ >= max_connections_) {
      if (waiting_.empty()) return nullptr;
      // The shed connection stops counting now; its socket closes moments later.
      Entry* victim = waiting_.front();
      waiting_.pop_front();
      victim->waiting = false;
      victim->counted = false;
      --count_;
      shed_other = std::move(victim->shed);
      victim->shed = nullptr;
    }
    ++count_;
    entry->waiting_at = waiting_.insert(waiting_.end(), entry.get());
    entry->waiting = true;
  }
  // Runs with the lock released, so a callback that comes back into the table cannot deadlock.
  if (shed_other) shed_other();
  return std::unique_ptr<Slot>(new Slot(*this, std::move(entry)));
}

void ConnectionTable::set_waiting(Entry& entry, bool waiting) {
  std::lock_guard lock(mutex_);
  // A shed entry stays out of the list for good.
  if (!entry.counted || entry.waiting == waiting) return;
  if (waiting) {
    entry.waiting_at = waiting_.insert(waiting_.end(), &entry);
  } else {
    waiting_.erase(entry.waiting_at);
  }
  entry.waiting = waiting;
}

void ConnectionTable::release(Entry& entry) {
  std::lock_guard lock(mutex_);
  if (entry.waiting) waiting_.erase(entry.waiting_at);
  if (entry.counted) --count_;
}

std::size_t ConnectionTable::size() const {
  std::lock_guard lock(mutex_);
  return count_;
}

ConnectionTable::Slot::~Slot() { table_.release(*entry_); }

}  // namespace vantorel_mcp
