// The RAII layer over the SQLite C API: connections, cached statements, binding and reading
#include "vantorel_core/sqlite.hpp"

#include <sqlite3.h>

#include <fmt/format.h>

namespace vantorel_core::db {

namespace {

// Wraps the SQLite C API in objects that give back what they hold. A connection caches prepared
// statements; a Statement borrows one, or owns an uncached one, and resets it when destroyed. The
// order of use is prepare, bind, step, then read columns, and a failed bind is reported by the
// next step. Transactions roll back unless committed, and nested ones become savepoints numbered
// by the depth counter they share on the connection.
CoreError sql_error(int code, std::string_view message) {
  return CoreError::sql(code, fmt::format("(code: {}) {}", code, message));
}

}  // namespace

// Wall-clock time, so a later call can return a smaller value if the system clock is set back.
std::int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

namespace detail {
StatementHandle::~StatementHandle() { sqlite3_finalize(stmt); }
}  // namespace detail

// ---- Statement ----

Statement::Statement(Connection* conn, detail::StatementHandle* cached, std::unique_ptr<detail::StatementHandle> owned)
    : conn_(conn), handle_(cached ? cached : owned.get()), owned_(std::move(owned)) {
  // Until this object is destroyed the handle counts as lent out, so prepare neither hands it out
  // again nor evicts it.
  handle_->in_use = true;
}

Statement::Statement(Statement&& other) noexcept
    : conn_(other.conn_), handle_(other.handle_), owned_(std::move(other.owned_)), bind_error_(other.bind_error_) {
  // A null handle marks the moved-from object, whose destructor must not reset a statement that is
  // now in use here.
  other.handle_ = nullptr;
}

// Resetting ends the query, and clearing the bindings keeps old values out of the next use of a
// cached handle. The result of the reset is ignored because it only repeats an error that step has
// already returned. An owned handle is finalized afterwards, when owned_ is destroyed.
Statement::~Statement() {
  if (handle_ == nullptr) return;
  sqlite3_reset(handle_->stmt);
  sqlite3_clear_bindings(handle_->stmt);
  handle_->in_use = false;
}

// Parameter indexes start at 1. SQLITE_TRANSIENT makes SQLite copy the text, so the caller's
// buffer may go away after the call. As in the other binds, only the first error is kept, which
// lets calls be chained without checks.
Statement& Statement::bind(int index, std::string_view text) {
  int rc = sqlite3_bind_text64(handle_->stmt, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  if (rc != SQLITE_OK && bind_error_ == 0) bind_error_ = rc;
  return *this;
}

// SQLITE_STATIC makes no copy: the text must stay alive and unchanged until the parameter is bound
// again or this statement is destroyed.
Statement& Statement::bind_unowned(int index, std::string_view text) {
  // A null pointer would bind NULL rather than an empty text.
  const char* data = text.data() != nullptr ? text.data() : "";
  int rc = sqlite3_bind_text64(handle_->stmt, index, data, text.size(), SQLITE_STATIC, SQLITE_UTF8);
  if (rc != SQLITE_OK && bind_error_ == 0) bind_error_ = rc;
  return *this;
}

Statement& Statement::bind(int index, std::int64_t value) {
  int rc = sqlite3_bind_int64(handle_->stmt, index, value);
  if (rc != SQLITE_OK && bind_error_ == 0) bind_error_ = rc;
  return *this;
}

Statement& Statement::bind(int index, double value) {
  int rc = sqlite3_bind_double(handle_->stmt, index, value);
  if (rc != SQLITE_OK && bind_error_ == 0) bind_error_ = rc;
  return *this;
}

Statement& Statement::bind(int index, Blob blob) {
  int rc = sqlite3_bind_blob64(handle_->stmt, index, blob.bytes.data(), blob.bytes.size(), SQLITE_TRANSIENT);
  if (rc != SQLITE_OK && bind_error_ == 0) bind_error_ = rc;
  return *this;
}

Statement& Statement::bind(int index, std::nullopt_t) {
  int rc = sqlite3_bind_null(handle_->stmt, index);
  if (rc != SQLITE_OK && bind_error_ == 0) bind_error_ = rc;
  return *this;
}

Result<bool> Statement::step() {
  // A failed bind stops the statement from running with a missing value. The text comes from the
  // code, since the connection's message may by now describe another call.
  if (bind_error_ != 0) return fail(sql_error(bind_error_, sqlite3_errstr(bind_error_)));
  int rc = sqlite3_step(handle_->stmt);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return fail(conn_->error_for(rc));
}

// Steps to the end and discards any rows; the first error stops it.
Result<void> Statement::run() {
  for (;;) {
    auto row = step();
    if (!row) return fail(std::move(row).error());
    if (!*row) return {};
  }
}

int Statement::column_count() const { return sqlite3_column_count(handle_->stmt); }

bool Statement::is_null(int column) const { return sqlite3_column_type(handle_->stmt, column) == SQLITE_NULL; }

std::int64_t Statement::int64(int column) const { return sqlite3_column_int64(handle_->stmt, column); }

double Statement::real(int column) const { return sqlite3_column_double(handle_->stmt, column); }

// The view points into SQLite's memory and ends with the next step, the reset or a type conversion
// of the column. The length is asked for after the text, so that it counts UTF-8 bytes. NULL gives
// an empty view, so use is_null or opt_text to tell it from empty text.
std::string_view Statement::text_view(int column) const {
  const unsigned char* text = sqlite3_column_text(handle_->stmt, column);
  if (text == nullptr) return {};
  return std::string_view(reinterpret_cast<const char*>(text),
                          static_cast<std::size_t>(sqlite3_column_bytes(handle_->stmt, column)));
}

std::string Statement::text(int column) const { return std::string(text_view(column)); }

std::optional<std::string> Statement::opt_text(int column) const {
  if (is_null(column)) return std::nullopt;
  return text(column);
}

std::optional<std::int64_t> Statement::opt_int64(int column) const {
  if (is_null(column)) return std::nullopt;
  return int64(column);
}

// NULL and a zero-length blob both come back as an empty string.
std::string Statement::blob(int column) const {
  const void* data = sqlite3_column_blob(handle_->stmt, column);
  if (data == nullptr) return {};
  return std::string(static_cast<const char*>(data),
                     static_cast<std::size_t>(sqlite3_column_bytes(handle_->stmt, column)));
}

// ---- Connection ----

Connection::Connection(sqlite3* db, std::size_t cache_capacity) : db_(db), cache_capacity_(cache_capacity) {}

// Moving the list keeps its nodes in place, so the iterators and string views in cache_index_ stay
// valid. Open Statement and Transaction objects point to the Connection itself, so none may be
// alive when it is moved.
Connection::Connection(Connection&& other) noexcept
    : transaction_depth(other.transaction_depth),
      db_(other.db_),
      cache_capacity_(other.cache_capacity_),
      cache_(std::move(other.cache_)),
      cache_index_(std::move(other.cache_index_)) {
  other.db_ = nullptr;
  other.cache_index_.clear();
}

Connection& Connection::operator=(Connection&& other) noexcept {
  if (this != &other) {
    close();
    db_ = other.db_;
    cache_capacity_ = other.cache_capacity_;
    cache_ = std::move(other.cache_);
    cache_index_ = std::move(other.cache_index_);
    transaction_depth = other.transaction_depth;
    other.db_ = nullptr;
    other.cache_index_.clear();
  }
  return *this;
}

Connection::~Connection() { close(); }

void Connection::close() {
  // The index goes first because its keys are views into the strings held by cache_.
  cache_index_.clear();
  cache_.clear();  // statements are finalized before the connection closes
  if (db_ != nullptr) {
    sqlite3_close_v2(db_);
    db_ = nullptr;
  }
}

Result<Connection> Connection::open(const std::filesystem::path& file, const ConnectOptions& options) {
  sqlite3* raw = nullptr;
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  int rc = sqlite3_open_v2(file.c_str(), &raw, flags, nullptr);
  if (rc != SQLITE_OK) {
    // SQLite can return a handle even when opening fails. Its message is copied before the handle
    // is closed, and closing a null handle does nothing.
    std::string message = raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc);
    sqlite3_close_v2(raw);
    return fail(sql_error(rc, message));
  }
  Connection conn(raw, options.statement_cache_capacity);
  sqlite3_extended_result_codes(raw, 1);
  sqlite3_busy_timeout(raw, static_cast<int>(options.busy_timeout.count()));
  // The settings every connection of a vault database uses; WAL lets readers run
  // beside the one writer, NORMAL sync is safe in WAL mode.
  for (const char* pragma : {"PRAGMA journal_mode = WAL", "PRAGMA synchronous = NORMAL", "PRAGMA foreign_keys = ON"}) {
    if (auto done = conn.execute_script(pragma); !done) return fail(std::move(done).error());
  }
  return conn;
}

CoreError Connection::error_for(int code) const {
  // The connection's message describes the latest failure; fall back to the code's text.
  const char* message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(code);
  int current = db_ ? sqlite3_extended_errcode(db_) : code;
  // The low byte holds the primary code. For code 5 and a current 261, 261 & 0xFF is 5, so the
  // connection's message is kept; a current 1 belongs to another failure, and the generic text for
  // 5 is used.
  if (current != code && (current & 0xFF) != (code & 0xFF)) message = sqlite3_errstr(code);
  return sql_error(code, message);
}

CoreError Connection::last_error() const { return error_for(sqlite3_extended_errcode(db_)); }

std::int64_t Connection::changes() const { return sqlite3_changes64(db_); }

bool Connection::in_transaction() const { return sqlite3_get_autocommit(db_) == 0; }

Result<void> Connection::execute_script(std::string_view sql) {
  // sqlite3_exec needs a NUL-terminated string, which a view does not promise. It runs several
  // statements in order and stops at the first failure.
  std::string text(sql);
  char* message = nullptr;
  int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &message);
  if (rc != SQLITE_OK) {
    std::string detail = message ? message : sqlite3_errstr(rc);
    sqlite3_free(message);
    return fail(sql_error(rc, detail));
  }
  return {};
}

// Looks up the exact SQL text, reuses a free cached statement, and compiles a new one otherwise.
// The cache runs from most to least recently used.
Result<Statement> Connection::prepare(std::string_view sql) {
  auto found = cache_index_.find(sql);
  if (found != cache_index_.end()) {
    auto it = found->second;
    if (!it->second->in_use) {
      // splice moves the node without invalidating iterators, so the index needs no update.
      cache_.splice(cache_.begin(), cache_, it);
      return Statement(this, it->second.get(), nullptr);
    }
  }
  sqlite3_stmt* raw = nullptr;
  int rc = sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &raw, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(raw);
    return fail(error_for(rc));
  }
  auto handle = std::make_unique<detail::StatementHandle>(raw);
  // The same text already lent out (a nested use): this copy stays outside the cache.
  if (found != cache_index_.end() || cache_capacity_ == 0) return Statement(this, nullptr, std::move(handle));

  // Evicts the least recently used statement that is not lent out. If all are in use none is
  // removed, so a cache of capacity 2 can grow to 3.
  if (cache_.size() >= cache_capacity_) {
    for (auto it = cache_.end(); it != cache_.begin();) {
      --it;
      if (!it->second->in_use) {
        // The index entry must go before the node, because its key is a view into the node's
        // string.
        cache_index_.erase(std::string_view(it->first));
        cache_.erase(it);
        break;
      }
    }
  }
  cache_.emplace_front(std::string(sql), std::move(handle));
  auto it = cache_.begin();
  // The key views the cached copy of the SQL, since the caller's text may not outlive this call.
  cache_index_.emplace(std::string_view(it->first), it);
  return Statement(this, it->second.get(), nullptr);
}

// ---- Transaction ----

Result<Transaction> Transaction::begin(Connection& conn) {
  const int depth = conn.transaction_depth;
  // At depth 0 outside a transaction this is BEGIN IMMEDIATE, which takes the write lock at once;
  // a nested begin at depth 1 opens vantorel_sp_1. A transaction started elsewhere also leads to a
  // savepoint, here vantorel_sp_0.
  const bool savepoint = depth > 0 || conn.in_transaction();
  std::string sql = savepoint ? fmt::format("SAVEPOINT vantorel_sp_{}", depth) : std::string("BEGIN IMMEDIATE");
  if (auto done = conn.execute_script(sql); !done) return fail(std::move(done).error());
  ++conn.transaction_depth;
  return Transaction(&conn, depth, savepoint);
}

Transaction::Transaction(Transaction&& other) noexcept
    : conn_(other.conn_), depth_(other.depth_), savepoint_(other.savepoint_), open_(other.open_) {
  // Leaves the rollback to the new object alone.
  other.open_ = false;
}

Transaction::~Transaction() { rollback(); }

// Releasing a savepoint only merges its changes into the enclosing transaction, which can still
// undo them.
Result<void> Transaction::commit() {
  if (!open_) return {};
  std::string sql = savepoint_ ? fmt::format("RELEASE vantorel_sp_{}", depth_) : std::string("COMMIT");
  if (auto done = conn_->execute_script(sql); !done) {
    // A failed COMMIT can leave the transaction open, so it is ended here; `done` already holds
    // the original error.
    rollback();
    return fail(std::move(done).error());
  }
  open_ = false;
  --conn_->transaction_depth;
  return {};
}

void Transaction::rollback() {
  if (!open_) return;
  open_ = false;
  --conn_->transaction_depth;
  // SQLite may already have rolled back on its own (for example after SQLITE_FULL).
  if (!conn_->in_transaction()) return;
  // ROLLBACK TO undoes the changes but leaves the savepoint on the stack, so a RELEASE has to
  // follow.
  if (!savepoint_) {
    (void)conn_->execute_script("ROLLBACK");
  } else {
    (void)conn_->execute_script(fmt::format("ROLLBACK TO vantorel_sp_{0}; RELEASE vantorel_sp_{0}", depth_));
  }
}

// ---- ReadTransaction ----

Result<ReadTransaction> ReadTransaction::begin(Connection& conn) {
  // Inside an open transaction the reads join it, and the null connection keeps the destructor
  // from ending it.
  if (conn.in_transaction()) return ReadTransaction(nullptr);
  // A plain BEGIN takes no write lock; the read snapshot starts with the first read.
  if (auto done = conn.execute_script("BEGIN"); !done) return fail(std::move(done).error());
  return ReadTransaction(&conn);
}

ReadTransaction::ReadTransaction(ReadTransaction&& other) noexcept : conn_(other.conn_) { other.conn_ = nullptr; }

ReadTransaction::~ReadTransaction() {
  // A connection that cannot end it is rolled back when it returns to the pool.
  if (conn_ != nullptr && conn_->in_transaction()) (void)conn_->execute_script("COMMIT");
}

}  // namespace vantorel_core::db
