#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "vantorel_core/error.hpp"

struct sqlite3;
struct sqlite3_stmt;

// A thin RAII layer over the SQLite C API: one owner per handle, errors as values,
// every value bound as a parameter.
namespace vantorel_core::db {

// Bytes bound or read as a BLOB.
struct Blob {
  std::string_view bytes;
};

// Settings applied to every connection when it is opened.
struct ConnectOptions {
  std::chrono::milliseconds busy_timeout{15000};
  std::size_t statement_cache_capacity = 100;
};

namespace detail {
// Owns one prepared statement; finalized on destruction.
struct StatementHandle {
  explicit StatementHandle(sqlite3_stmt* s) : stmt(s) {}
  ~StatementHandle();
  StatementHandle(const StatementHandle&) = delete;
  StatementHandle& operator=(const StatementHandle&) = delete;
  sqlite3_stmt* stmt;
  bool in_use = false;
};
}  // namespace detail

class Connection;

// A prepared statement lent out by a connection. On destruction it is reset and its
// bindings cleared, so a cached statement never keeps a read snapshot open.
class Statement {
 public:
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&&) = delete;
  Statement(const Statement&) = delete;
  ~Statement();

  // Parameters are numbered from 1. A failed bind is reported by the next step.
  Statement& bind(int index, std::string_view text);
  Statement& bind(int index, const std::string& text) { return bind(index, std::string_view(text)); }
  Statement& bind(int index, const char* text) { return bind(index, std::string_view(text)); }
  // Binds a text without copying it: it must stay as it is while this object lives (its
  // end resets the statement and clears its bindings).
  Statement& bind_unowned(int index, std::string_view text);
  Statement& bind(int index, std::int64_t value);
  Statement& bind(int index, int value) { return bind(index, static_cast<std::int64_t>(value)); }
  Statement& bind(int index, std::uint32_t value) { return bind(index, static_cast<std::int64_t>(value)); }
  Statement& bind(int index, double value);
  Statement& bind(int index, Blob blob);
  Statement& bind(int index, std::nullopt_t);
  template <class T>
  Statement& bind(int index, const std::optional<T>& value) {
    if (!value) return bind(index, std::nullopt);
    return bind(index, *value);
  }
  // Binds the arguments to parameters 1..n.
  template <class... A>
  Statement& bind_all(const A&... args) {
    int index = 0;
    (bind(++index, args), ...);
    return *this;
  }

  // Advances one row: true when a row is available, false when done.
  Result<bool> step();
  // Steps to completion, ignoring rows.
  Result<void> run();

  int column_count() const;
  bool is_null(int column) const;
  std::int64_t int64(int column) const;
  double real(int column) const;
  std::string text(int column) const;
  std::string_view text_view(int column) const;  // valid until the next step
  std::optional<std::string> opt_text(int column) const;
  std::optional<std::int64_t> opt_int64(int column) const;
  std::string blob(int column) const;

  sqlite3_stmt* raw() const { return handle_->stmt; }

 private:
  friend class Connection;
  Statement(Connection* conn, detail::StatementHandle* cached, std::unique_ptr<detail::StatementHandle> owned);

  Connection* conn_;
  detail::StatementHandle* handle_;
  std::unique_ptr<detail::StatementHandle> owned_;  // set for statements outside the cache
  int bind_error_ = 0;
};

// One open database connection with its own statement cache (least recently used
// statements are finalized first).
class Connection {
 public:
  static Result<Connection> open(const std::filesystem::path& file, const ConnectOptions& options);

  Connection(Connection&& other) noexcept;
  Connection& operator=(Connection&& other) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  // Prepares (or reuses) the statement for this SQL text.
  Result<Statement> prepare(std::string_view sql);
  // Runs a text of one or more statements without parameters.
  Result<void> execute_script(std::string_view sql);

  // Prepares, binds the arguments and runs to completion.
  template <class... A>
  Result<void> execute(std::string_view sql, const A&... args) {
    auto stmt = prepare(sql);
    if (!stmt) return fail(std::move(stmt).error());
    stmt->bind_all(args...);
    return stmt->run();
  }

  // Rows changed by the last INSERT, UPDATE or DELETE.
  std::int64_t changes() const;
  // True while a transaction is open on this connection.
  bool in_transaction() const;
  // The current error of the connection as a CoreError::Sql.
  CoreError last_error() const;
  CoreError error_for(int code) const;

  sqlite3* raw() const { return db_; }
  std::size_t cached_statements() const { return cache_index_.size(); }

  // Nesting depth of open Transaction guards (savepoints below the outermost).
  int transaction_depth = 0;

 private:
  explicit Connection(sqlite3* db, std::size_t cache_capacity);
  void close();

  sqlite3* db_ = nullptr;
  std::size_t cache_capacity_ = 0;
  // Most recently used first.
  std::list<std::pair<std::string, std::unique_ptr<detail::StatementHandle>>> cache_;
  std::unordered_map<std::string_view, decltype(cache_)::iterator> cache_index_;
};

// A write transaction: BEGIN IMMEDIATE on a connection in autocommit mode, a savepoint
// when one is already open. Rolled back on destruction unless committed.
class Transaction {
 public:
  static Result<Transaction> begin(Connection& conn);
  Transaction(Transaction&& other) noexcept;
  Transaction& operator=(Transaction&&) = delete;
  Transaction(const Transaction&) = delete;
  ~Transaction();

  Result<void> commit();
  // Rolls back now; also what the destructor does when commit was not called.
  void rollback();

 private:
  Transaction(Connection* conn, int depth, bool savepoint) : conn_(conn), depth_(depth), savepoint_(savepoint) {}
  Connection* conn_;
  int depth_;
  bool savepoint_;  // false for the outermost BEGIN ... COMMIT
  bool open_ = true;
};

// A read transaction: BEGIN (deferred) on a connection in autocommit mode, so that
// every statement until its end reads the same snapshot of the database; inside a
// transaction already open it adds nothing. Ended (COMMIT) on destruction.
class ReadTransaction {
 public:
  static Result<ReadTransaction> begin(Connection& conn);
  ReadTransaction(ReadTransaction&& other) noexcept;
  ReadTransaction& operator=(ReadTransaction&&) = delete;
  ReadTransaction(const ReadTransaction&) = delete;
  ~ReadTransaction();

 private:
  explicit ReadTransaction(Connection* conn) : conn_(conn) {}
  Connection* conn_;  // null when the transaction was the caller's
};

// Milliseconds since the Unix epoch (UTC), the time unit of the database.
std::int64_t now_ms();

}  // namespace vantorel_core::db
