// Choosing, reporting and closing the vault: vault_pick_existing, vault_create_new,
// vault_status and vault_close.
#include <fcntl.h>

#include <mutex>
#include <shared_mutex>
#include <system_error>

#include "vantorel_core/atomic_file.hpp"
#include "vantorel_core/note_location.hpp"
#include "vantorel_core/path_text.hpp"
#include "vantorel_core/recent.hpp"
#include "vantorel_core/vault.hpp"
#include "vantorel_lib/commands.hpp"
#include "vantorel_lib/embed_engine.hpp"
#include "vantorel_lib/vault_open.hpp"
#include "vantorel_storage/unique_fd.hpp"
#include "vault_welcome.hpp"

namespace vantorel_lib::commands {

namespace {

namespace fs = std::filesystem;
using vantorel_core::CoreError;

// Backs the commands that open, create, report on and close the vault session held in AppState.
// Both ways in refuse a malformed path first, then settle the folder, and end in
// open_or_create_session with a root and a flag for Obsidian settings. vault_status takes the
// state lock shared and vault_close takes it exclusively, so a close cannot tear the session down
// while a status is being built from it. Failures travel back as IpcError values, and io_error
// wraps the file system's codes.
IpcError io_error(std::error_code code) { return IpcError::from(CoreError::io(code)); }

// Names that do not make a folder "occupied": dot-entries and "Thumbs.db".
bool occupies(const std::string& name) { return name.empty() || (name[0] != '.' && name != "Thumbs.db"); }

// A folder that may become a new vault: no notes, no Obsidian settings, nothing visible.
IpcResult<void> check_free_folder(const fs::path& folder, const std::string& as_given) {
  std::error_code ec;
  // Whatever this leaves in ec does not matter: the iterator's constructor below sets or clears it
  // anew.
  const bool has_obsidian = fs::is_directory(folder / ".obsidian", ec);
  auto has_markdown = vantorel_core::vault::has_markdown_file(folder);
  if (!has_markdown) return ipc_fail(IpcError::from(has_markdown.error()));
  bool occupied = false;
  fs::directory_iterator it(folder, ec);
  if (ec) return ipc_fail(io_error(ec));
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    // One visible entry settles it: "photos" or "list.txt" makes the folder occupied, while
    // ".DS_Store" does not.
    if (occupies(vantorel_core::path_text::display(it->path().filename()))) {
      occupied = true;
      break;
    }
  }
  // A failed increment turns the iterator into the end iterator, so the loop stops as if finished.
  // Without this check a half-read folder would pass as empty.
  if (ec) return ipc_fail(io_error(ec));
  if (*has_markdown || has_obsidian || occupied) {
    return ipc_fail(IpcError::from(CoreError::vault_not_empty(as_given, has_obsidian)));
  }
  return {};
}

// Writes the first note unless something is already there; an exclusive create, so a
// file that appears meanwhile is never truncated.
IpcResult<void> write_welcome(const fs::path& folder, const std::optional<std::string>& locale) {
  const fs::path target = folder / kWelcomeFileName;
  // The umask takes bits away from 0666; with 022 the note gets 0644.
  vantorel_storage::UniqueFd fd(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (fd.get() < 0) {
    if (errno == EEXIST) return {};
    return ipc_fail(io_error(std::error_code(errno, std::generic_category())));
  }
  if (auto ec = vantorel_core::atomic_file::write_all(fd.get(), welcome_note_text(locale)); ec) {
    return ipc_fail(io_error(ec));
  }
  return {};
}

// A vault path the system would read otherwise than it was given (cut at a NUL) or
// resolve against the working folder is no vault path.
IpcResult<void> check_vault_path(const std::string& path) {
  const auto invalid = [](std::string reason) { return ipc_fail(IpcError::from(CoreError::invalid_vault(std::move(reason)))); };
  if (path.find('\0') != std::string::npos) return invalid("path must not contain NUL characters");
  if (vantorel_core::note_location::has_control_character(path)) return invalid("path must not contain control characters");
  if (!fs::path(path).is_absolute()) return invalid("path must be absolute: " + path);
  return {};
}

}  // namespace

IpcResult<VaultStatus> vault_pick_existing(AppHandle& app, AppState& state, std::string path) {
  if (auto valid = check_vault_path(path); !valid) return ipc_fail(std::move(valid).error());
  auto vault = vantorel_core::vault::open_existing(path);
  if (!vault) return ipc_fail(IpcError::from(vault.error()));
  // The session gets the root that open_existing answered, not the text the caller passed.
  return open_or_create_session(app, state, vault->root, vault->has_obsidian);
}

IpcResult<VaultStatus> vault_create_new(AppHandle& app, AppState& state, std::string path,
                                        std::optional<std::string> locale) {
  if (auto valid = check_vault_path(path); !valid) return ipc_fail(std::move(valid).error());
  const fs::path folder(path);
  std::error_code ec;
  const fs::file_status status = fs::status(folder, ec);
  // A missing folder can show up as an error code or as a "not found" status. Both lead to
  // create_directories, which sets ec afresh and so reports a real obstacle itself.
  if (ec || !fs::exists(status)) {
    fs::create_directories(folder, ec);
    if (ec) return ipc_fail(io_error(ec));
  } else if (!fs::is_directory(status)) {
    return ipc_fail(IpcError::from(CoreError::invalid_vault("path exists but is not a directory: " + path)));
  } else if (auto free = check_free_folder(folder, path); !free) {
    return ipc_fail(std::move(free).error());
  }
  // canonical needs an existing path, so it comes after the folder is made. It resolves symbolic
  // links and "..", and the session is opened on the result.
  const fs::path canonical = fs::canonical(folder, ec);
  if (ec) return ipc_fail(io_error(ec));
  // Written before the session opens, so a failed write returns without a session having been
  // opened here.
  if (auto written = write_welcome(canonical, locale); !written) return ipc_fail(std::move(written).error());
  // The flag can be false: a new folder has no settings, and check_free_folder refused one that
  // has them.
  return open_or_create_session(app, state, canonical, false);
}

IpcResult<std::optional<VaultStatus>> vault_status(AppState& state) {
  std::shared_lock lock(state.lock);
  // No open vault is an ordinary answer, an empty optional rather than an error.
  if (!state.session) return std::optional<VaultStatus>();
  const auto& session = *state.session;
  auto count = count_live_notes(session.pool);
  if (!count) return ipc_fail(IpcError::from(count.error()));
  return std::optional<VaultStatus>(
      build_vault_status_from_session(session.root, session.workspace_dir, session.has_obsidian, capped_count(*count)));
}

IpcResult<void> vault_close(AppState& state, EmbedEngine& engine) {
  // Held until the return, so clearing the engine's index and saving the recent list happen under
  // the same lock as the close.
  std::unique_lock lock(state.lock);
  close_session_locked(state);
  engine.clear_index();
  auto list = vantorel_core::recent::load();
  vantorel_core::recent::RecentList recent = list ? std::move(*list) : vantorel_core::recent::RecentList{};
  // Only this field is cleared; the other contents of a loaded list are saved back unchanged.
  recent.last.reset();
  // The session is already closed here, so an error tells of the failed save only.
  if (auto saved = vantorel_core::recent::save(recent); !saved) return ipc_fail(IpcError::from(saved.error()));
  return {};
}

}  // namespace vantorel_lib::commands
