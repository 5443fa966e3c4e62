#pragma once

#include <string_view>

#include "vantorel_core/db.hpp"
#include "vantorel_core/error.hpp"

// Whether the index can take a note's changes, asked before the note's file changes: a
// save that could not be indexed would otherwise be reported as failed after it happened.
namespace vantorel_core::index_writable {

// Rewrites the note's row unchanged in a write transaction that is then rolled back:
// fails as the re-index would when the database is read-only, locked by another
// writer past the busy time-out, damaged, or refuses writes to the row.
Result<void> check_note_row(const db::Pool& pool, std::string_view note_id);

}  // namespace vantorel_core::index_writable
