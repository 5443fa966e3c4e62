#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "vantorel_core/db.hpp"
#include "vantorel_lib/app_state.hpp"
#include "vantorel_lib/ipc_error.hpp"

// What every command body uses to reach the open vault, and the path rules that
// several note and folder commands share.
namespace vantorel_lib::commands {

inline constexpr std::size_t kMaxPathChars = 200;
// The longest file or folder name the file systems we write take, in bytes.
inline constexpr std::size_t kMaxSegmentBytes = 255;

// What a command copies out of the open session: the vault root and the database.
struct SessionHandles {
  std::filesystem::path root;
  vantorel_core::db::Pool pool;
};

// The answer of a vault command while no vault is open.
IpcError no_vault_error();

// The open vault's root and pool, copied under the read lock; "NoVault" when none is open.
IpcResult<SessionHandles> session_handles(const state::AppState& state);

// Records `rel_path` as just written by the application (replacing an earlier instant).
// Without an open vault nothing is recorded.
void mark_path_written(const state::AppState& state, std::string_view rel_path);

// A copy of the open vault's image-name map; empty when no vault is open.
std::map<std::string, std::string> session_image_basenames(const state::AppState& state);

// At most 200 characters (Unicode scalar values) and at most 255 bytes in each name,
// else "InvalidArg".
IpcResult<void> validate_path_length(std::string_view path);

// "Conflict" when every numbered variant of a name is taken.
IpcError no_free_name_error(std::string_view rel_path);

// `rel_path` when nothing exists there, else the first free "<stem> <n><ext>" for n
// from 2 to 999, the stem and extension split in the last path segment. A dangling
// link counts as taken. "Conflict" when every candidate is taken. The check is not
// atomic: callers create the file exclusively (O_CREAT|O_EXCL, or a no-replace rename)
// and ask again when it already exists.
IpcResult<std::string> ensure_unique_path(const std::filesystem::path& root, std::string_view rel_path);
// The same, with the names that `also_taken` reports counted as taken too (the path of
// a live note row whose file is gone, for one).
IpcResult<std::string> ensure_unique_path(const std::filesystem::path& root, std::string_view rel_path,
                                          const std::function<bool(std::string_view)>& also_taken);

}  // namespace vantorel_lib::commands
