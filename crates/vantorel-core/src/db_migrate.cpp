// Applying the embedded schema migrations in order, each checked against its recorded checksum
#include <chrono>
#include <map>

#include <fmt/format.h>

#include "vantorel_core/db.hpp"
#include "vantorel_core/digest.hpp"
#include "migrations.hpp"

namespace vantorel_core::db {

namespace {

// Prefers the message of the direct cause over the error's own, so the texts built in this file
// wrap the inner message; an error without a cause gives its own.
std::string layer_message(const CoreError& error) { return error.cause() ? error.cause()->message : error.message(); }

CoreError runner_failure(const CoreError& error) {
  return CoreError::migrate(fmt::format("while executing migrations: {}", layer_message(error)));
}

// The table name is put in as text because an SQL parameter cannot stand for an identifier; values
// still go through `?`. The format is only known at run time, hence fmt::runtime, and a literal
// brace in the SQL would have to be doubled.
std::string sql_for_table(std::string_view format) { return fmt::format(fmt::runtime(format), kMigrationsTable); }

// Reads the checksum recorded for one version, if any.
Result<std::optional<std::string>> recorded_checksum(Connection& conn, std::int64_t version) {
  auto stmt = conn.prepare(sql_for_table("SELECT checksum FROM {} WHERE version = ?"));
  if (!stmt) return fail(std::move(stmt).error());
  stmt->bind_all(version);
  auto row = stmt->step();
  if (!row) return fail(std::move(row).error());
  // No row is a normal answer, an empty optional, and distinct from a failed read.
  if (!*row) return std::optional<std::string>();
  return std::optional<std::string>(stmt->blob(0));
}

CoreError modified(std::int64_t version) {
  return CoreError::migrate(fmt::format("migration {} was previously applied but has been modified", version));
}

// Applies one migration in its own transaction and records it.
Result<void> apply(Connection& conn, const Migration& migration, const std::string& checksum) {
  const auto started = std::chrono::steady_clock::now();
  auto tx = Transaction::begin(conn);
  if (!tx) return fail(runner_failure(tx.error()));
  // Another process may have applied it since the list was read.
  auto again = recorded_checksum(conn, migration.version);
  if (!again) return fail(runner_failure(again.error()));
  // A row that turned up meanwhile with the same checksum counts as success without running the
  // script again; a different checksum is refused just as in migrate().
  if (*again) {
    if (**again != checksum) return fail(modified(migration.version));
    return {};
  }
  if (auto done = conn.execute_script(migration.sql); !done) {
    tx->rollback();
    return fail(CoreError::migrate(
        fmt::format("while executing migration {}: {}", migration.version, layer_message(done.error()))));
  }
  // The row goes into the same transaction as the script, so a commit keeps both or neither. The
  // execution time starts as -1 because it is not known until the commit is over.
  auto recorded = conn.execute(
      sql_for_table("INSERT INTO {} (version, description, success, checksum, execution_time) VALUES (?, ?, 1, ?, -1)"),
      migration.version, migration.description, Blob{checksum});
  if (!recorded) return fail(runner_failure(recorded.error()));
  if (auto done = tx->commit(); !done) return fail(runner_failure(done.error()));

  // Measured from before the transaction began until after its commit, in nanoseconds.
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - started).count();
  // Runs after the commit: if it fails, the caller gets an error although the migration is in
  // place, and the next run finds its row and skips it.
  auto timed = conn.execute(sql_for_table("UPDATE {} SET execution_time = ? WHERE version = ?"),
                            static_cast<std::int64_t>(elapsed), migration.version);
  if (!timed) return fail(runner_failure(timed.error()));
  return {};
}

}  // namespace

// Everything runs on one leased connection, and all checks on the recorded history as a whole come
// before the first script, so a history that does not fit leaves the schema as it was.
Result<void> migrate(const Pool& pool) {
  auto lease = pool.acquire();
  if (!lease) return fail(runner_failure(lease.error()));
  Connection& conn = **lease;

  auto created = conn.execute_script(sql_for_table(R"sql(CREATE TABLE IF NOT EXISTS {} (
    version BIGINT PRIMARY KEY,
    description TEXT NOT NULL,
    installed_on TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP,
    success BOOLEAN NOT NULL,
    checksum BLOB NOT NULL,
    execution_time BIGINT NOT NULL
))sql"));
  if (!created) return fail(runner_failure(created.error()));

  {
    // The inner block ends this statement before any migration script runs on the same connection.
    auto dirty = conn.prepare(sql_for_table("SELECT version FROM {} WHERE success = false ORDER BY version LIMIT 1"));
    if (!dirty) return fail(runner_failure(dirty.error()));
    auto row = dirty->step();
    if (!row) return fail(runner_failure(row.error()));
    if (*row) {
      return fail(CoreError::migrate(fmt::format(
          "migration {} is partially applied; fix the database and remove its row from the {} table",
          dirty->int64(0), kMigrationsTable)));
    }
  }

  // Copied out in full so that no read is still open while the migrations below write.
  std::map<std::int64_t, std::string> applied;
  {
    auto rows = conn.prepare(sql_for_table("SELECT version, checksum FROM {} ORDER BY version"));
    if (!rows) return fail(runner_failure(rows.error()));
    for (;;) {
      auto row = rows->step();
      if (!row) return fail(runner_failure(row.error()));
      if (!*row) break;
      applied.emplace(rows->int64(0), rows->blob(1));
    }
  }

  const auto known = migrations();
  // Each recorded version must still be known. With 1, 2 and 3 recorded but only 1 and 2 known,
  // the run stops at 3, which keeps an older program from working on a newer schema.
  for (const auto& [version, checksum] : applied) {
    bool found = false;
    for (const auto& m : known) found = found || m.version == version;
    if (!found) {
      return fail(CoreError::migrate(
          fmt::format("migration {} was previously applied but is missing in the resolved migrations", version)));
    }
  }

  // Migrations run in the order the list gives them; nothing sorts them here. With 1 and 2
  // recorded and 1 to 3 known, the first two are only compared and 3 is applied.
  for (const auto& migration : known) {
    // The digest covers the whole script text, so even a changed space or comment in an applied
    // migration is reported as modified.
    const std::string checksum = digest::sha384_bytes(migration.sql);
    if (auto it = applied.find(migration.version); it != applied.end()) {
      if (it->second != checksum) return fail(modified(migration.version));
      continue;
    }
    // Stops at the first failure. Earlier migrations stay committed, so a later run resumes at the
    // one that failed.
    if (auto done = apply(conn, migration, checksum); !done) return done;
  }
  return {};
}

}  // namespace vantorel_core::db
