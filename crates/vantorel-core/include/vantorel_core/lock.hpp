#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "vantorel_core/db.hpp"
#include "vantorel_core/error.hpp"

// Locks that hide notes from AI assistants: a note's own flag (notes.locked) and
// locked folders (folder_locks), which cover every note below them at any depth.
namespace vantorel_core::lock {

// The note ids with their own flag set and the locked folders, sorted.
struct LockListing {
  std::vector<std::string> note_ids;
  std::vector<std::string> folders;
  bool operator==(const LockListing&) const = default;
};

// Ids of every effectively locked live note: own flag, or below a locked folder. The
// folder test uses LIKE, so it ignores ASCII case ('Work' covers 'work/a.md').
Result<std::unordered_set<std::string>> locked_note_ids(const db::Pool& pool);
Result<std::unordered_set<std::string>> locked_note_ids(db::Connection& conn);

// True when a proper ancestor folder of the path is locked (exact comparison). The
// path itself is not looked up; a path without '/' gives false without a statement.
Result<bool> is_path_under_locked_folder(const db::Pool& pool, std::string_view rel_path);

// True when the live note has its own flag or lies under a locked folder; false when
// no live note has the id.
Result<bool> is_note_locked(const db::Pool& pool, std::string_view note_id);

Result<LockListing> lock_listing(const db::Pool& pool);

// The locked folders, sorted.
Result<std::vector<std::string>> locked_folders(const db::Pool& pool);

// The number of live notes with their own flag at any depth below the folder (paths
// starting with the folder and "/", byte for byte).
Result<std::int64_t> count_locked_notes_below(const db::Pool& pool, std::string_view folder);

// Sets or clears a live note's own flag; other ids change nothing.
Result<void> set_note_locked(const db::Pool& pool, std::string_view note_id, bool locked);

// Locks a folder (keeping the first lock time when already locked) or unlocks it.
// Notes and folders below it keep their own locks.
Result<void> set_folder_locked(const db::Pool& pool, std::string_view folder_path, bool locked);

}  // namespace vantorel_core::lock
