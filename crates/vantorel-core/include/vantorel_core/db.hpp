#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <utility>

#include "vantorel_core/error.hpp"
#include "vantorel_core/sqlite.hpp"
#include "vantorel_core/workspace.hpp"

// The vault database "meta.db": a small pool of connections with fixed settings, and
// the schema migrations.
namespace vantorel_core::db {

inline constexpr const char* kDatabaseFileName = "meta.db";

struct PoolOptions {
  std::size_t max_connections = 8;
  std::size_t min_connections = 0;
  std::chrono::milliseconds acquire_timeout{30000};
  std::chrono::milliseconds idle_timeout{10 * 60 * 1000};
  std::chrono::milliseconds max_lifetime{30 * 60 * 1000};
  bool test_before_acquire = true;
  ConnectOptions connect;
};

namespace detail {
struct PoolState;
}

// A connection lent out by the pool; returned to it on destruction.
class PooledConnection {
 public:
  PooledConnection(PooledConnection&& other) noexcept = default;
  PooledConnection& operator=(PooledConnection&&) = delete;
  PooledConnection(const PooledConnection&) = delete;
  ~PooledConnection();

  Connection& operator*() { return *conn_; }
  Connection* operator->() { return conn_.get(); }
  Connection& get() { return *conn_; }

 private:
  friend class Pool;
  PooledConnection(std::shared_ptr<detail::PoolState> state, std::unique_ptr<Connection> conn,
                   std::chrono::steady_clock::time_point created);
  std::shared_ptr<detail::PoolState> state_;
  std::unique_ptr<Connection> conn_;
  std::chrono::steady_clock::time_point created_;
};

// The connection pool of one vault database. A cheap shared handle: copies share the
// same connections. Waiting callers are served first come, first served.
class Pool {
 public:
  Pool(const Pool&) = default;
  Pool& operator=(const Pool&) = default;
  Pool(Pool&&) noexcept = default;
  Pool& operator=(Pool&&) noexcept = default;

  // Waits up to the acquire time-out for a free connection. Fails at once on a closed
  // pool, and a caller still waiting when the pool closes fails too.
  Result<PooledConnection> acquire() const;
  // A connection only if one is free at once (idle, or room to open one, and nobody
  // waiting before this caller); never waits.
  Result<PooledConnection> try_acquire() const;

  // Refuses further acquisitions, closes the idle connections and waits until every
  // lent connection has come back and been closed. Idempotent; every copy sees it.
  void close() const;
  bool is_closed() const;

  const std::filesystem::path& database_path() const;
  // The folder that holds the database: the vault's workspace folder.
  std::filesystem::path workspace_dir() const { return database_path().parent_path(); }
  // Connections currently open (idle and lent out).
  std::size_t size() const;
  std::size_t idle() const;
  // Callers waiting in acquire() right now.
  std::size_t waiting() const;
  // Connections lent out since the pool was opened.
  std::uint64_t leases() const;

  static Result<Pool> open(const std::filesystem::path& database_file, const PoolOptions& options);

 private:
  explicit Pool(std::shared_ptr<detail::PoolState> state) : state_(std::move(state)) {}
  Result<PooledConnection> acquire_until(std::chrono::steady_clock::time_point deadline) const;
  std::shared_ptr<detail::PoolState> state_;
};

// Runs body(Connection&) on a connection taken from the pool for the call.
template <class F>
auto with_connection(const Pool& pool, F&& body) -> decltype(body(std::declval<Connection&>())) {
  auto lease = pool.acquire();
  if (!lease) return fail(std::move(lease).error());
  return body(**lease);
}

// The same inside one read transaction: every statement of the body reads the same
// snapshot of the database, however many there are.
template <class F>
auto with_snapshot(const Pool& pool, F&& body) -> decltype(body(std::declval<Connection&>())) {
  auto lease = pool.acquire();
  if (!lease) return fail(std::move(lease).error());
  auto snapshot = ReadTransaction::begin(**lease);
  if (!snapshot) return fail(std::move(snapshot).error());
  return body(**lease);
}

// Opens "meta.db" in the workspace folder (creating the file when missing) with the
// vault settings, and checks at once that one connection can be opened. Runs no
// migration.
Result<Pool> open_pool(const workspace::Workspace& workspace);
Result<Pool> open_pool(const std::filesystem::path& workspace_dir);

// Applies every embedded migration the bookkeeping table does not list yet.
// Failures and refusals are CoreError::Migrate.
Result<void> migrate(const Pool& pool);

}  // namespace vantorel_core::db

namespace vantorel_core::db {

// Planner statistics (ANALYZE's tables), bounded so that they stay cheap on a large
// vault. Without them SQLite takes the live-note index, which every live note matches,
// for reads that a tag or path index would answer from a few rows.
Result<void> refresh_statistics(Connection& conn);
Result<void> refresh_statistics(const Pool& pool);
// The same, only when the database has no statistics yet; true when it gathered them.
Result<bool> refresh_statistics_if_missing(const Pool& pool);

}  // namespace vantorel_core::db
