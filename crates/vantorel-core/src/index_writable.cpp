// The write probe of a note's index row, run before the note's file changes.
#include "vantorel_core/index_writable.hpp"

#include "vantorel_core/sqlite.hpp"

namespace vantorel_core::index_writable {

Result<void> check_note_row(const db::Pool& pool, std::string_view note_id) {
  return db::with_connection(pool, [&](db::Connection& conn) -> Result<void> {
    auto transaction = db::Transaction::begin(conn);
    if (!transaction) return fail(std::move(transaction).error());
    // The row is written as it is: the pages are touched, nothing changes, and the
    // transaction is rolled back when it goes out of scope.
    return conn.execute("UPDATE notes SET updated_at = updated_at WHERE id = ?", note_id);
  });
}

}  // namespace vantorel_core::index_writable
