// The database connection pool: leases, waiting callers served in turn, health on return
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

#include "vantorel_core/db.hpp"

namespace vantorel_core::db {

namespace detail {

// `created` travels with the connection through each lease, so its lifetime counts from opening,
// while `idle_since` starts afresh at each return.
struct IdleConnection {
  std::unique_ptr<Connection> conn;
  std::chrono::steady_clock::time_point created;
  std::chrono::steady_clock::time_point idle_since;
};

// Held by shared_ptr in the pool and in each lease, so a lease can still hand its connection back
// after the Pool object is gone. The mutex guards the queue, the counters and the flag; `file` and
// `options` are set before the state is shared and then read without it.
struct PoolState {
  std::filesystem::path file;
  PoolOptions options;

  std::mutex mutex;
  std::condition_variable changed;
  std::deque<IdleConnection> idle;
  std::size_t open = 0;  // idle + lent out + being opened
  // Tickets in order of arrival; only the caller whose ticket is in front may take or open a
  // connection.
  std::deque<std::uint64_t> waiters;
  std::uint64_t next_ticket = 0;
  std::uint64_t leases = 0;
  bool closed = false;

  bool expired(std::chrono::steady_clock::time_point created, std::chrono::steady_clock::time_point now) const {
    return now - created >= options.max_lifetime;
  }

  // Closes idle connections past their idle time or lifetime. Called with the mutex held;
  // the connections are closed after it is released.
  void reap(std::chrono::steady_clock::time_point now, std::vector<std::unique_ptr<Connection>>& closing) {
    for (auto it = idle.begin(); it != idle.end();) {
      // `open` also counts lent connections, but only idle ones can be closed here. With a minimum
      // of 1 and three open, all idle and expired, the first two go and the third stays.
      if (open > options.min_connections && (now - it->idle_since >= options.idle_timeout || expired(it->created, now))) {
        closing.push_back(std::move(it->conn));
        it = idle.erase(it);
        --open;
      } else {
        ++it;
      }
    }
  }
};

}  // namespace detail

namespace {

// A connection that comes back in the middle of a transaction (a caller that gave up
// half way) is rolled back before anyone else sees it; one that cannot be is dropped.
bool healthy(Connection& conn) {
  if (!conn.in_transaction()) return true;
  // ROLLBACK ends the whole transaction whatever the nesting, so the depth count has to return to
  // zero with it.
  conn.transaction_depth = 0;
  return conn.execute_script("ROLLBACK").has_value() && !conn.in_transaction();
}

}  // namespace

PooledConnection::PooledConnection(std::shared_ptr<detail::PoolState> state, std::unique_ptr<Connection> conn,
                                   std::chrono::steady_clock::time_point created)
    : state_(std::move(state)), conn_(std::move(conn)), created_(created) {}

PooledConnection::~PooledConnection() {
  if (!state_ || !conn_) return;
  const auto now = std::chrono::steady_clock::now();
  // Done before taking the mutex, so a slow rollback does not hold up other callers.
  bool keep = !state_->expired(created_, now) && healthy(*conn_);
  std::unique_ptr<Connection> closing;
  {
    std::lock_guard lock(state_->mutex);
    // The flag is read under the same lock that close() sets it under, so no connection can slip
    // into the idle list after close() has emptied it.
    if (keep && !state_->closed) {
      // Added at the back, where acquire_until also takes from: the latest used is lent first and
      // the others can reach their idle timeout.
      state_->idle.push_back(detail::IdleConnection{std::move(conn_), created_, now});
    } else {
      closing = std::move(conn_);
      --state_->open;
    }
  }
  closing.reset();  // closed before a waiting close() is told
  state_->changed.notify_all();
}

Result<Pool> Pool::open(const std::filesystem::path& database_file, const PoolOptions& options) {
  auto state = std::make_shared<detail::PoolState>();
  state->file = database_file;
  state->options = options;
  Pool pool(std::move(state));
  // One connection at once, so that a file that cannot be opened fails here.
  auto first = pool.acquire();
  // On success this lease ends with the function, which leaves the connection idle for the first
  // real caller.
  if (!first) return fail(std::move(first).error());
  return pool;
}

Result<PooledConnection> Pool::acquire() const {
  return acquire_until(std::chrono::steady_clock::now() + state_->options.acquire_timeout);
}

// With the deadline already reached it still joins the queue, so it gets a connection only if
// nobody is ahead of it and one is idle or may be opened.
Result<PooledConnection> Pool::try_acquire() const { return acquire_until(std::chrono::steady_clock::now()); }

Result<PooledConnection> Pool::acquire_until(std::chrono::steady_clock::time_point deadline) const {
  auto& s = *state_;
  // Declared before the lock, so on leaving the function the lock is released first and the
  // connections close outside it.
  std::vector<std::unique_ptr<Connection>> closing;
  std::unique_lock lock(s.mutex);
  const std::uint64_t ticket = s.next_ticket++;
  s.waiters.push_back(ticket);

  for (;;) {
    if (s.closed) {
      std::erase(s.waiters, ticket);
      lock.unlock();
      s.changed.notify_all();
      return fail(CoreError::sql(0, "attempted to acquire a connection on a closed pool"));
    }
    const auto now = std::chrono::steady_clock::now();
    s.reap(now, closing);
    const bool my_turn = s.waiters.front() == ticket;
    if (my_turn && !s.idle.empty()) {
      detail::IdleConnection entry = std::move(s.idle.back());
      s.idle.pop_back();
      s.waiters.pop_front();
      ++s.leases;
      lock.unlock();
      // The next ticket is now in front and must look again. All waiters are woken because the
      // condition variable cannot single out its holder.
      s.changed.notify_all();
      closing.clear();
      // A connection that fails the test gives up its place in `open`, and the caller gets its
      // ticket back at the front, so it loses no turn by trying again.
      if (s.options.test_before_acquire && !healthy(*entry.conn)) {
        entry.conn.reset();
        lock.lock();
        --s.open;
        --s.leases;
        s.waiters.push_front(ticket);
        continue;
      }
      return PooledConnection(state_, std::move(entry.conn), entry.created);
    }
    if (my_turn && s.open < s.options.max_connections) {
      // The place is claimed before the slow opening outside the lock. With a maximum of 4 and
      // three open, this caller makes it 4 and the next one waits, even though the file is not
      // open yet.
      ++s.open;
      s.waiters.pop_front();
      ++s.leases;
      lock.unlock();
      s.changed.notify_all();
      closing.clear();
      auto conn = Connection::open(s.file, s.options.connect);
      if (!conn) {
        lock.lock();
        // Gives the claimed place back, and the notification below lets a waiter try it.
        --s.open;
        --s.leases;
        lock.unlock();
        s.changed.notify_all();
        return fail(std::move(conn).error());
      }
      return PooledConnection(state_, std::make_unique<Connection>(std::move(*conn)), std::chrono::steady_clock::now());
    }
    // Any earlier wake-up goes round the loop and checks the closed flag, the turn and the free
    // places again.
    if (s.changed.wait_until(lock, deadline) == std::cv_status::timeout && std::chrono::steady_clock::now() >= deadline) {
      // Removed by value, since a caller can time out anywhere in the queue.
      std::erase(s.waiters, ticket);
      lock.unlock();
      s.changed.notify_all();
      return fail(CoreError::sql(0, "pool timed out while waiting for an open connection"));
    }
  }
}

// Blocks until the last lent connection is back, so a thread must not call it while holding a
// lease itself. Callers waiting in acquire_until are woken and fail.
void Pool::close() const {
  auto& s = *state_;
  std::vector<std::unique_ptr<Connection>> closing;
  std::unique_lock lock(s.mutex);
  s.closed = true;
  for (auto& entry : s.idle) closing.push_back(std::move(entry.conn));
  s.open -= s.idle.size();
  s.idle.clear();
  lock.unlock();
  s.changed.notify_all();
  closing.clear();
  lock.lock();
  // Lent connections close on their return (their destructor sees the flag).
  s.changed.wait(lock, [&] { return s.open == 0; });
}

bool Pool::is_closed() const {
  std::lock_guard lock(state_->mutex);
  return state_->closed;
}

const std::filesystem::path& Pool::database_path() const { return state_->file; }

std::size_t Pool::size() const {
  std::lock_guard lock(state_->mutex);
  return state_->open;
}

std::size_t Pool::idle() const {
  std::lock_guard lock(state_->mutex);
  return state_->idle.size();
}

std::size_t Pool::waiting() const {
  std::lock_guard lock(state_->mutex);
  return state_->waiters.size();
}

// A running total, including the lease taken by Pool::open; returning a connection does not lower
// it.
std::uint64_t Pool::leases() const {
  std::lock_guard lock(state_->mutex);
  return state_->leases;
}

Result<Pool> open_pool(const workspace::Workspace& workspace) { return open_pool(workspace.dir); }

Result<Pool> open_pool(const std::filesystem::path& workspace_dir) {
  return Pool::open(workspace_dir / kDatabaseFileName, PoolOptions{});
}

}  // namespace vantorel_core::db
