#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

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

// Whether a folder entry is a sync service's conflict copy of "state.json".
bool is_conflict_copy_name(std::string_view name);

// The file's JSON text: "v", "notes", "folders", two-space indentation, no final line feed.
Result<std::string> render(const SharedState& state);
// The state in a file's text, or nothing when the text breaks the format.
std::optional<SharedState> parse(std::string_view text);

}  // namespace vantorel_core::state_sync
