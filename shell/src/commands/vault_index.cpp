// The index maintenance commands: notes_scan and vault_reset_index.
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include <fmt/chrono.h>
#include <fmt/format.h>

#include "vantorel_core/index_lock.hpp"
#include "vantorel_core/indexer.hpp"
#include "vantorel_core/sqlite.hpp"
#include "vantorel_lib/command_helpers.hpp"
#include "vantorel_lib/commands.hpp"
#include "vantorel_lib/logging.hpp"
#include "vantorel_lib/vault_open.hpp"
#include "vantorel_lib/vault_session.hpp"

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
  return ScanResult{report.inserted, report.updated, report.unchanged, report.deleted, capped_count(live), std::nullopt};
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

namespace fs = std::filesystem;

enum class Health { Sound, Damaged };

bool is_damage(const vantorel_core::CoreError& error) {
  const int code = error.cause() ? error.cause()->code & 0xff : 0;
  return code == SQLITE_CORRUPT || code == SQLITE_NOTADB;
}

// "PRAGMA quick_check": anything but the one row "ok", or a read that finds the file
// malformed, is damage. Other failures (a closed pool, a busy database) are errors.
IpcResult<Health> check_health(const db::Pool& pool) {
  auto checked = db::with_connection(pool, [](db::Connection& conn) -> Result<std::vector<std::string>> {
    auto statement = conn.prepare("PRAGMA quick_check");
    if (!statement) return fail(std::move(statement).error());
    std::vector<std::string> rows;
    for (;;) {
      auto row = statement->step();
      if (!row) return fail(std::move(row).error());
      if (!*row) return rows;
      rows.push_back(statement->text(0));
    }
  });
  if (!checked) {
    if (is_damage(checked.error())) return Health::Damaged;
    return ipc_fail(IpcError::from_database_error(checked.error()));
  }
  return checked->size() == 1 && checked->front() == "ok" ? Health::Sound : Health::Damaged;
}

// Moves the database with its log files aside under a name with the time, kept for
// whoever wants to look into it; answers the new name of the database file.
IpcResult<fs::path> move_database_aside(const fs::path& workspace_dir) {
  const std::tm now = fmt::gmtime(std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()));
  const fs::path database = workspace_dir / db::kDatabaseFileName;
  const fs::path kept = workspace_dir / fmt::format("{}.damaged-{:%Y%m%dT%H%M%SZ}", db::kDatabaseFileName, now);
  for (const char* suffix : {"", "-wal", "-shm"}) {
    const fs::path from = database.string() + suffix;
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(from, ec))) continue;
    fs::rename(from, kept.string() + suffix, ec);
    if (ec) return ipc_fail(IpcError::from(vantorel_core::CoreError::io(ec)));
  }
  return kept;
}

// A database that fails its check cannot be emptied and filled again: the session is
// closed, the damaged file moved aside, and the vault opened again on a new database
// built from the note files.
IpcResult<ScanResult> rebuild_damaged_index(AppHandle& app, AppState& state, const fs::path& root) {
  fs::path workspace_dir;
  bool has_obsidian = false;
  {
    std::unique_lock lock(state.lock);
    if (!state.session || state.session->root != root) return ipc_fail(no_vault_error());
    workspace_dir = state.session->workspace_dir;
    has_obsidian = state.session->has_obsidian;
    close_session_locked(state);
  }
  auto kept = move_database_aside(workspace_dir);
  if (!kept) return ipc_fail(std::move(kept).error());
  auto reopened = open_or_create_session(app, state, root, has_obsidian);
  if (!reopened) return ipc_fail(std::move(reopened).error());

  auto handles = session_handles(state);
  if (!handles) return ipc_fail(std::move(handles).error());
  auto live = count_live_notes(handles->pool);
  if (!live) return ipc_fail(IpcError::from(live.error()));
  std::string told = fmt::format(
      "the index failed its check and was rebuilt from the note files; the damaged database is kept as {}. "
      "Lost with it: the notes' version history, their stars and the trash list (trashed files stay in .trash); "
      "locks come back from .vantorel/state.json",
      kept->string());
  logging::logger("vantorel_lib::commands")->warn("vault_reset_index: {}", told);
  ScanResult result = scan_result({}, *live);
  result.inserted = static_cast<std::uint32_t>(std::max<std::int64_t>(*live, 0));
  result.damaged_index = std::move(told);
  return result;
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

IpcResult<ScanResult> vault_reset_index(AppHandle& app, AppState& state) {
  auto handles = session_handles(state);
  if (!handles) return ipc_fail(std::move(handles).error());
  auto health = check_health(handles->pool);
  if (!health) return ipc_fail(std::move(health).error());
  if (*health == Health::Damaged) return rebuild_damaged_index(app, state, handles->root);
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
