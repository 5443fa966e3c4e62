// The index maintenance commands: notes_scan and vault_reset_index.
#include <unordered_map>

#include "vantorel_core/index_lock.hpp"
#include "vantorel_core/indexer.hpp"
#include "vantorel_core/sqlite.hpp"
#include "vantorel_lib/command_helpers.hpp"
#include "vantorel_lib/commands.hpp"
#include "vantorel_lib/vault_open.hpp"

namespace vantorel_lib::commands {

namespace {

namespace db = vantorel_core::db;
using vantorel_core::Result;
using vantorel_core::fail;

// The derived tables a reset empties, in this order (note aliases and blocks go with
// their notes rows).
constexpr const char* kDerivedTables[] = {"chunk_embeddings", "chunks", "tags", "links", "notes",
                                          "notes_fts", "notes_fts_map"};

struct LiveNote {
  std::string path;
  std::string id;
  bool locked = false;
};

Result<std::vector<LiveNote>> live_notes(db::Connection& conn) {
  auto statement = conn.prepare("SELECT path, id, locked FROM notes WHERE deleted_at IS NULL");
  if (!statement) return fail(std::move(statement).error());
  std::vector<LiveNote> notes;
  for (;;) {
    auto row = statement->step();
    if (!row) return fail(std::move(row).error());
    if (!*row) return notes;
    notes.push_back({statement->text(0), statement->text(1), statement->int64(2) != 0});
  }
}

ScanResult scan_result(const vantorel_core::indexer::ScanReport& report, std::int64_t live) {
  return ScanResult{report.inserted, report.updated, report.unchanged, report.deleted, capped_count(live)};
}

// Empties the derived index and builds it again from the files, with each note's
// history and lock moved to the new note at its path. One transaction under the held
// IndexLock: a failure anywhere leaves the index as it was.
IpcResult<vantorel_core::indexer::ScanReport> rebuild_index(const vantorel_core::IndexLock& lock,
                                                            db::Connection& conn, const std::filesystem::path& root) {
  const auto sql_failure = [](const vantorel_core::CoreError& error) {
    return ipc_fail(IpcError::from_database_error(error));
  };
  auto tx = db::Transaction::begin(conn);
  if (!tx) return sql_failure(tx.error());
  auto before = live_notes(conn);
  if (!before) return sql_failure(before.error());
  for (const char* table : kDerivedTables) {
    if (auto done = conn.execute_script(std::string("DELETE FROM ") + table); !done) return sql_failure(done.error());
  }
  auto report = vantorel_core::indexer::full_scan(lock, conn, root);
  if (!report) return ipc_fail(IpcError::from(report.error()));
  auto after = live_notes(conn);
  if (!after) return sql_failure(after.error());
  std::unordered_map<std::string, std::string> new_ids;
  for (auto& note : *after) new_ids.emplace(std::move(note.path), std::move(note.id));

  for (const auto& note : *before) {
    const auto it = new_ids.find(note.path);
    if (it == new_ids.end()) continue;
    if (it->second != note.id) {
      if (auto done = conn.execute("UPDATE note_history SET note_id = ? WHERE note_id = ?", it->second, note.id);
          !done) {
        return sql_failure(done.error());
      }
    }
    if (note.locked) {
      if (auto done = conn.execute("UPDATE notes SET locked = 1 WHERE id = ?", it->second); !done) {
        return sql_failure(done.error());
      }
    }
  }
  if (auto done = conn.execute_script("DELETE FROM note_history WHERE note_id NOT IN (SELECT id FROM notes)"); !done) {
    return sql_failure(done.error());
  }
  if (auto done = tx->commit(); !done) return sql_failure(done.error());
  return std::move(*report);
}

}  // namespace

IpcResult<ScanResult> notes_scan(AppState& state) {
  auto handles = session_handles(state);
  if (!handles) return ipc_fail(std::move(handles).error());
  auto report = vantorel_core::indexer::full_scan(handles->pool, handles->root);
  if (!report) return ipc_fail(IpcError::from(report.error()));
  auto live = count_live_notes(handles->pool);
  if (!live) return ipc_fail(IpcError::from(live.error()));
  return scan_result(*report, *live);
}

IpcResult<ScanResult> vault_reset_index(AppState& state) {
  auto handles = session_handles(state);
  if (!handles) return ipc_fail(std::move(handles).error());
  {
    auto lock = vantorel_core::IndexLock::acquire(handles->root);
    if (!lock) return ipc_fail(IpcError::from(lock.error()));
    auto lease = handles->pool.acquire();
    if (!lease) return ipc_fail(IpcError::from_database_error(lease.error()));
    auto report = rebuild_index(*lock, **lease, handles->root);
    if (!report) return ipc_fail(std::move(report).error());
    // Every row is new: the planner's statistics are gathered again.
    if (auto done = db::refresh_statistics(**lease); !done) return ipc_fail(IpcError::from_database_error(done.error()));
    auto live = count_live_notes(handles->pool);
    if (!live) return ipc_fail(IpcError::from(live.error()));
    return scan_result(*report, *live);
  }
}

}  // namespace vantorel_lib::commands
