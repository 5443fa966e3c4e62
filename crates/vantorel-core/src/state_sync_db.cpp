// The lock-state sync pass: the shared state file against the database's lock flags.
#include <set>
#include <unordered_map>

#include "vantorel_core/state_sync.hpp"

namespace vantorel_core::state_sync {

// Builds a state from locked rows alone. An unlocked note or folder has no entry here, so merging
// this state can add locks to the file's view but cannot carry an unlock.
Result<SharedState> read_db_state(db::Connection& conn) {
  SharedState state;
  auto notes = conn.prepare("SELECT path, locked FROM notes WHERE deleted_at IS NULL AND locked = 1");
  if (!notes) return fail(std::move(notes).error());
  for (;;) {
    auto row = notes->step();
    if (!row) return fail(std::move(row).error());
    if (!*row) break;
    // The query has no lock time for notes, so they get ts 0 and yield to a file entry with a
    // positive ts. With {unlocked, 100} in the file and a locked row here, the merge keeps the
    // unlock and apply_to_db clears the flag; with no file entry the note joins the state as
    // {locked, 0}.
    state.notes.insert_or_assign(notes->text(0), LockEntry{true, 0});
  }
  auto folders = conn.prepare("SELECT path, locked_at FROM folder_locks");
  if (!folders) return fail(std::move(folders).error());
  for (;;) {
    auto row = folders->step();
    if (!row) return fail(std::move(row).error());
    if (!*row) break;
    // Negative times are raised to 0, so a stored -5 competes as 0, the same floor that notes
    // have.
    state.folders.insert_or_assign(folders->text(0), LockEntry{true, std::max<std::int64_t>(folders->int64(1), 0)});
  }
  return state;
}

// Brings the database in line with the merged state and returns true if a statement was issued for
// a difference. Notes and folders that the state does not mention keep their flags.
Result<bool> apply_to_db(const db::Pool& pool, const SharedState& merged) {
  return db::with_connection(pool, [&](db::Connection& conn) -> Result<bool> {
    struct LiveNote {
      std::string id;
      bool locked = false;
    };
    std::unordered_map<std::string, LiveNote> live;
    auto notes = conn.prepare("SELECT id, path, locked FROM notes WHERE deleted_at IS NULL");
    if (!notes) return fail(std::move(notes).error());
    for (;;) {
      auto row = notes->step();
      if (!row) return fail(std::move(row).error());
      if (!*row) break;
      // Keyed by path because the shared state knows notes by path, while the update below
      // addresses them by id.
      live.insert_or_assign(notes->text(1), LiveNote{notes->text(0), notes->int64(2) != 0});
    }
    bool changed = false;
    for (const auto& [path, entry] : merged.notes) {
      const auto it = live.find(path);
      // Entries for paths without a live note are skipped but stay in the shared state, so they
      // can take effect once such a note exists. Rows that already agree are not written, which
      // keeps the returned flag meaningful.
      if (it == live.end() || it->second.locked == entry.locked) continue;
      if (auto done = conn.execute("UPDATE notes SET locked = ? WHERE id = ?", entry.locked ? 1 : 0, it->second.id);
          !done) {
        return fail(std::move(done).error());
      }
      changed = true;
    }

    std::set<std::string> locked_folders;
    auto folders = conn.prepare("SELECT path FROM folder_locks");
    if (!folders) return fail(std::move(folders).error());
    for (;;) {
      auto row = folders->step();
      if (!row) return fail(std::move(row).error());
      if (!*row) break;
      locked_folders.insert(folders->text(0));
    }
    for (const auto& [path, entry] : merged.folders) {
      const bool present = locked_folders.contains(path);
      // A folder's lock is the presence of its row, so unlocking deletes the row and locking
      // inserts one. An unlocked entry without a row, or a locked entry with one, needs nothing;
      // in the latter case the row keeps its old locked_at.
      if (present && !entry.locked) {
        if (auto done = conn.execute("DELETE FROM folder_locks WHERE path = ?", path); !done) {
          return fail(std::move(done).error());
        }
        changed = true;
      } else if (!present && entry.locked) {
        if (auto done = conn.execute("INSERT OR IGNORE INTO folder_locks (path, locked_at) VALUES (?, ?)", path, entry.ts);
            !done) {
          return fail(std::move(done).error());
        }
        changed = true;
      }
    }
    return changed;
  });
}

// One pass: file and database are read, merged, and the result goes to the file first and then to
// the database. Returns whether the database was changed.
Result<bool> sync_once(const std::filesystem::path& vault_root, const db::Pool& pool) {
  const auto mutex = vault_mutex(vault_root);
  // Held to the end of the pass, so another pass on the same vault in this process cannot write
  // the file between this read and this write. The shared_ptr above is declared first and so
  // outlives the guard.
  std::lock_guard guard(*mutex);

  auto file_state = read_with_conflict_merge(vault_root);
  if (!file_state) return fail(std::move(file_state).error());
  auto db_state = db::with_connection(pool, [](db::Connection& conn) { return read_db_state(conn); });
  if (!db_state) return fail(std::move(db_state).error());

  SharedState merged = *file_state;
  merge_into(merged, *db_state);
  // The file is rewritten only if the database added something, so a pass without news leaves it
  // untouched and gives sync services nothing to upload. This is why merged is a copy and
  // file_state stays unmodified.
  if (merged.notes != file_state->notes || merged.folders != file_state->folders) {
    // A failed write ends the pass before the database is touched.
    if (auto written = write_state(vault_root, merged); !written) return fail(std::move(written).error());
  }
  return apply_to_db(pool, merged);
}

// Returns the mutex unlocked; the caller locks it. The registry keeps its own reference, so later
// calls with the same key get the same mutex.
std::shared_ptr<std::mutex> vault_mutex(const std::filesystem::path& vault_root) {
  // One entry per vault folder opened in this process; a handful at most.
  static std::mutex registry_lock;
  static std::map<std::filesystem::path, std::shared_ptr<std::mutex>> registry;
  std::error_code ec;
  // Resolves links and relative parts so that different spellings of one folder share a mutex.
  // Parts of the path that do not exist are accepted; if resolving fails, the key is a purely
  // textual clean-up of the path.
  std::filesystem::path key = std::filesystem::weakly_canonical(vault_root, ec);
  if (ec) key = vault_root.lexically_normal();
  std::lock_guard guard(registry_lock);
  // Indexing creates a null pointer for a new key, which the next line fills. registry_lock covers
  // this lookup and creation, not the use of the returned mutex.
  auto& slot = registry[key];
  if (!slot) slot = std::make_shared<std::mutex>();
  return slot;
}

}  // namespace vantorel_core::state_sync
