// Indexer step: keeps a note's full-text row in step with its note row
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "indexer_entry.hpp"
#include "vantorel_core/fts.hpp"
#include "vantorel_core/indexer.hpp"

namespace vantorel_core::indexer {

// Writes or removes a note's full-text row through the fts functions and turns a failure into a
// logged warning, so a caller gets no sign that the row was not updated. The pool overloads lease
// a connection and forward to the connection overloads. For a list of operations, run_fts_ops
// first looks up each note's number with fts_number, then runs them in ascending number order.
void sync_fts(db::Connection& conn, std::string_view note_id) {
  if (auto done = fts::sync_note(conn, note_id); !done) {
    spdlog::warn("fts sync failed error={} note_id={}", done.error().message(), note_id);
  }
}

void sync_fts(db::Connection& conn, std::string_view note_id, std::string_view preprocessed_body) {
  if (auto done = fts::sync_note(conn, note_id, preprocessed_body); !done) {
    spdlog::warn("fts sync failed error={} note_id={}", done.error().message(), note_id);
  }
}

void sync_fts(const db::Pool& pool, std::string_view note_id) {
  auto lease = pool.acquire();
  if (!lease) {
    spdlog::warn("fts sync failed error={} note_id={}", lease.error().message(), note_id);
    return;
  }
  sync_fts(**lease, note_id);
}

void delete_fts(db::Connection& conn, std::string_view note_id) {
  if (auto done = fts::remove(conn, note_id); !done) {
    spdlog::warn("fts delete failed error={} note_id={}", done.error().message(), note_id);
  }
}

void delete_fts(const db::Pool& pool, std::string_view note_id) {
  auto lease = pool.acquire();
  if (!lease) {
    spdlog::warn("fts delete failed error={} note_id={}", lease.error().message(), note_id);
    return;
  }
  delete_fts(**lease, note_id);
}

namespace {

// The note's number in notes_fts_map, 0 when it has none. When `assign`, a live note
// without a number gets the next one, as its first synchronisation would give it.
std::int64_t fts_number(db::Connection& conn, const std::string& note_id, bool assign) {
  // WHERE EXISTS keeps a missing or soft-deleted note from being given a number; unless it already
  // has one, the lookup below then yields 0.
  if (assign) {
    if (auto done = conn.execute("INSERT OR IGNORE INTO notes_fts_map (note_id) SELECT ?1 WHERE EXISTS (SELECT 1 FROM "
                                 "notes WHERE id = ?1 AND deleted_at IS NULL)",
                                 note_id);
        !done) {
      return 0;  // the write itself reports the failure
    }
  }
  auto stmt = conn.prepare("SELECT rowid FROM notes_fts_map WHERE note_id = ?");
  if (!stmt) return 0;
  stmt->bind_all(note_id);
  auto row = stmt->step();
  // A failed step and an absent row both give 0, which sorts ahead of the positive numbers.
  return row && *row ? stmt->int64(0) : 0;
}

}  // namespace

void detail::run_fts_ops(db::Connection& conn, std::span<const FtsOp> ops) {
  auto run = [&conn](const FtsOp& op) {
    // A body is passed on only for a sync; a delete ignores it.
    if (op.sync && op.body) {
      sync_fts(conn, op.note_id, *op.body);
    } else if (op.sync) {
      sync_fts(conn, op.note_id);
    } else {
      delete_fts(conn, op.note_id);
    }
  };
  if (ops.size() == 1) {  // nothing to order
    run(ops.front());
    return;
  }
  std::vector<std::pair<std::int64_t, const FtsOp*>> ordered;
  ordered.reserve(ops.size());
  // Numbers are assigned here in list order, before the first operation runs, so the sort sees
  // final values.
  for (const auto& op : ops) ordered.emplace_back(fts_number(conn, op.note_id, op.sync), &op);
  // Stability matters when a note is listed twice: numbers 7, 3, 7 run as 3, then both 7s in their
  // listed order, so a sync followed by a delete still ends deleted.
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [number, op] : ordered) run(*op);
}

}  // namespace vantorel_core::indexer
