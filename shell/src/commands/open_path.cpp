// Opening a path with the system's default application: only what the open vault
// holds or what the user saved through the save dialog, so that the page cannot start
// an arbitrary program.
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <shared_mutex>
#include <system_error>

#include <fmt/format.h>

#include "vantorel_core/note_files.hpp"
#include "vantorel_core/note_location.hpp"
#include "vantorel_core/vault.hpp"
#include "vantorel_lib/commands.hpp"
#include "vantorel_lib/system_open.hpp"
#include "vantorel_lib/vault_session.hpp"

namespace vantorel_lib::commands {

namespace {

namespace fs = std::filesystem;
namespace note_files = vantorel_core::note_files;

std::optional<fs::path> open_vault_root(const AppState& state) {
  std::shared_lock lock(state.lock);
  if (!state.session) return std::nullopt;
  return state.session->root;
}

// Inside the open vault (symbolic links resolved): a folder, a Markdown note, or a file
// that no one may execute. Returns the reason when the path does not qualify.
std::optional<std::string> refusal_inside_vault(const AppState& state, const fs::path& real) {
  const auto root = open_vault_root(state);
  if (!root) return "not inside an open vault";
  std::error_code ec;
  const fs::path real_root = fs::canonical(*root, ec);
  if (ec || !note_files::is_within(real_root, real)) return "not inside the open vault";
  struct stat info {};
  if (::stat(real.c_str(), &info) != 0) {
    return note_files::os_error_text(std::error_code(errno, std::system_category()));
  }
  if (S_ISDIR(info.st_mode)) return std::nullopt;
  if (!S_ISREG(info.st_mode)) return "not a regular file or folder";
  if (vantorel_core::vault::is_markdown_name(real.filename().string())) return std::nullopt;
  if ((info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0) return "an executable file is not opened";
  return std::nullopt;
}

// A path below the open vault's root as the page spells it (NFC) names the file under its
// own spelling on disk, which a vault synced from another system may hold decomposed.
fs::path as_found_in_vault(const AppState& state, const fs::path& given) {
  const auto root = open_vault_root(state);
  if (!root || !note_files::is_within(*root, given)) return given;
  const std::string rel = given.lexically_relative(*root).generic_string();
  if (rel.empty() || rel == ".") return given;
  auto found = vantorel_core::note_location::locate(*root, rel);
  return found ? found->joined : given;
}

}  // namespace

IpcResult<void> open_path(AppState& state, std::string path) {
  const auto refuse = [&](const std::string& cause) {
    return ipc_fail(ipc_error::make_error("Io", fmt::format("open {}: {}", path, cause), false));
  };
  if (path.find('\0') != std::string::npos) return refuse("path must not contain NUL characters");
  if (vantorel_core::note_location::has_control_character(path)) {
    return refuse("path must not contain control characters");
  }
  const fs::path given(path);
  if (!given.is_absolute()) return refuse("not an absolute path");
  std::error_code ec;
  const fs::path real = fs::canonical(as_found_in_vault(state, given.lexically_normal()), ec);
  if (ec) return refuse(note_files::os_error_text(ec));
  if (!state.save_dialog_paths.contains(path)) {
    if (auto refusal = refusal_inside_vault(state, real)) return refuse(*refusal);
  }
  // The location that was checked, not the path as given.
  if (auto failed = platform::open_file(real)) return refuse(*failed);
  return {};
}

}  // namespace vantorel_lib::commands
