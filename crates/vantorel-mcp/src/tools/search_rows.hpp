#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "vantorel_core/db.hpp"
#include "vantorel_core/error.hpp"
#include "tools/write_path.hpp"
#include "vantorel_mcp/mcp_error.hpp"
#include "vantorel_mcp/note_records.hpp"

// Small statement helpers shared by the read-only tools.
namespace vantorel_mcp::server::rows {

// -32603 with the step's prefix ("fts search: ", "locked_note_ids: ", ...) and the
// core service's error text.
inline McpError internal(std::string_view prefix, const vantorel_core::CoreError& error) {
  return McpError::internal_error(std::string(prefix) + error.message());
}

// -32603 "db: " with the SQL layer's own wording, for the tools' own statements.
inline McpError db_failure(const vantorel_core::CoreError& error) {
  return McpError::internal_error("db: " + db_error_text(error));
}

// Prepares `sql` on `conn`, lets `bind` set its parameters, then hands every row to
// `on_row` (a callable taking the statement).
template <class Bind, class OnRow>
vantorel_core::Result<void> each_row(vantorel_core::db::Connection& conn, std::string_view sql, Bind&& bind,
                                     OnRow&& on_row) {
  auto statement = conn.prepare(sql);
  if (!statement) return vantorel_core::fail(std::move(statement).error());
  bind(*statement);
  for (;;) {
    auto more = statement->step();
    if (!more) return vantorel_core::fail(std::move(more).error());
    if (!*more) return {};
    on_row(*statement);
  }
}

// The same on a connection taken from the pool for the one statement.
template <class Bind, class OnRow>
vantorel_core::Result<void> each_row(const vantorel_core::db::Pool& pool, std::string_view sql, Bind&& bind,
                                     OnRow&& on_row) {
  return vantorel_core::db::with_connection(pool, [&](vantorel_core::db::Connection& conn) {
    return each_row(conn, sql, std::forward<Bind>(bind), std::forward<OnRow>(on_row));
  });
}

// Binds the texts to parameters first, first + 1, ...
inline void bind_texts(vantorel_core::db::Statement& statement, std::span<const std::string> texts, int first = 1) {
  int index = first;
  for (const auto& text : texts) statement.bind(index++, text);
}

// (id, path, title) of the live notes among n bound ids. The unary plus keeps SQLite
// from reading every live note through the partial index on deleted_at instead of
// looking the ids up by key (without table statistics it prefers that index).
inline std::string live_notes_by_id_sql(std::size_t n) {
  return "SELECT id, path, title FROM notes WHERE id IN (" + placeholders(n) + ") AND +deleted_at IS NULL";
}

// A binder for statements without parameters.
inline void no_params(vantorel_core::db::Statement&) {}

}  // namespace vantorel_mcp::server::rows
