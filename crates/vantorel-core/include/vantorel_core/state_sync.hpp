#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "vantorel_core/db.hpp"
#include "vantorel_core/error.hpp"

// The vault's shared lock state ".vantorel/state.json": lock flags that travel with
// the vault, merged with the conflict copies that file-sync services leave beside it.
namespace vantorel_core::state_sync {

inline constexpr char kStateFolder[] = ".vantorel";
inline constexpr char kStateFile[] = "state.json";

struct LockEntry {
  bool locked = false;
  std::int64_t ts = 0;  // ms since the Unix epoch

  friend bool operator==(const LockEntry&, const LockEntry&) = default;
};

// std::map orders keys by their bytes, which is the file's order.
struct SharedState {
  std::uint32_t v = 1;
  std::map<std::string, LockEntry> notes;
  std::map<std::string, LockEntry> folders;

  friend bool operator==(const SharedState&, const SharedState&) = default;
};

// Per path the entry with the greatest ts wins; on equal ts a locked entry wins.
// The target's `v` is kept.
void merge_into(SharedState& target, const SharedState& source);

// The state file with its conflict copies folded in. Copies that were merged are
// deleted once the merged state has been written; a copy that cannot be read or
// parsed is kept and left for the user. Never fails in practice: unreadable files
// count as the empty state.
Result<SharedState> read_with_conflict_merge(const std::filesystem::path& vault_root);

// Creates ".vantorel" when needed and replaces "state.json" atomically.
Result<void> write_state(const std::filesystem::path& vault_root, const SharedState& state);

// Records one lock change; the caller's entry replaces any stored one.
Result<void> record_change(const std::filesystem::path& vault_root, std::string_view path, bool locked,
                           bool is_folder, std::int64_t ts);

// Atomic replacement of a state file (temporary sibling, flush, rename). A failed
// flush is a failed write: the previous file stays.
Result<void> write_atomic(const std::filesystem::path& target, const SharedState& state);

// One state file: Io when it cannot be read at all; a damaged file is the empty state.
Result<SharedState> read_file(const std::filesystem::path& file);

// The lock state the database holds: every live note with its own flag (ts 0) and
// every locked folder (ts its locked_at, never below 0).
Result<SharedState> read_db_state(db::Connection& conn);

// Brings the database's lock flags in line with a merged state: live notes take the
// entry's flag, folders are locked or unlocked; paths without a live note are skipped.
// True when a row changed.
Result<bool> apply_to_db(const db::Pool& pool, const SharedState& merged);

// One sync pass: the file state (conflict copies folded in) merged with the database's
// locks, the file rewritten when that changed it, then applied to the database. Runs
// under the vault's lock-state mutex. True when the database changed.
Result<bool> sync_once(const std::filesystem::path& vault_root, const db::Pool& pool);

// The one mutex per vault folder (keyed by its canonical path) that serialises sync
// passes with the lock commands' row update and file record, so that a pass never
// undoes a lock set while it ran.
std::shared_ptr<std::mutex> vault_mutex(const std::filesystem::path& vault_root);

// Whether a folder entry is a sync service's conflict copy of "state.json".
bool is_conflict_copy_name(std::string_view name);

// The file's JSON text: "v", "notes", "folders", two-space indentation, no final line feed.
Result<std::string> render(const SharedState& state);
// The state in a file's text, or nothing when the text breaks the format.
std::optional<SharedState> parse(std::string_view text);

}  // namespace vantorel_core::state_sync
