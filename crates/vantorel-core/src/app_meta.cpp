// Reads and upserts of the vault's key-value bookkeeping table app_meta
#include "vantorel_core/app_meta.hpp"

namespace vantorel_core::db::app_meta {

// A missing key is a success holding an empty optional, so callers can tell it from a failed
// prepare or step.
Result<std::optional<std::string>> get(Connection& conn, std::string_view key) {
  auto stmt = conn.prepare("SELECT value FROM app_meta WHERE key = ?");
  if (!stmt) return fail(std::move(stmt).error());
  stmt->bind_all(key);
  auto row = stmt->step();
  if (!row) return fail(std::move(row).error());
  if (!*row) return std::optional<std::string>();
  return stmt->opt_text(0);
}

Result<void> set(Connection& conn, std::string_view key, std::string_view value, std::int64_t updated_at_ms) {
  // The conflict target needs a unique index or primary key on key. The newest call wins whatever
  // its time: writing 50 over a row stamped 100 leaves 50.
  return conn.execute(
      "INSERT INTO app_meta (key, value, updated_at) VALUES (?, ?, ?) ON CONFLICT(key) DO UPDATE SET value = "
      "excluded.value, updated_at = excluded.updated_at",
      key, value, updated_at_ms);
}

Result<void> set(Connection& conn, std::string_view key, std::string_view value) {
  return set(conn, key, value, now_ms());
}

}  // namespace vantorel_core::db::app_meta
