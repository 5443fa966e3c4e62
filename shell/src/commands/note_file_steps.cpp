// The path guard and file errors of the note commands, and the image names for re-indexing.
#include "vantorel_lib/note_file_steps.hpp"

#include <fmt/format.h>

#include "vantorel_core/note_files.hpp"
#include "vantorel_lib/command_helpers.hpp"
#include "vantorel_storage/unicode.hpp"

namespace vantorel_lib::commands {

// Turns path refusals and file errors into the IPC errors that the note commands return. A path
// that the core library will not locate inside the vault, or one with control characters, becomes
// "InvalidArg" with the library's own refusal text, while a failed disk step becomes "Io" with the
// step and path in front.
IpcResult<vantorel_core::note_location::Location> guarded_location(const std::filesystem::path& root,
                                                                    std::string_view rel) {
  auto location = vantorel_core::note_location::locate(root, rel);
  if (!location) {
    return ipc_fail(ipc_error::make_error(
        "InvalidArg", vantorel_core::note_location::refusal_text(location.error(), rel), false));
  }
  return std::move(*location);
}

IpcResult<void> refuse_control_characters(std::string_view path) {
  namespace location = vantorel_core::note_location;
  std::optional<location::Refusal> refusal;
  // NUL is tested before the general check so that it gets its own refusal.
  if (path.find('\0') != std::string_view::npos) {
    refusal = location::Refusal::Nul;
  } else if (location::has_control_character(path)) {
    refusal = location::Refusal::Control;
  }
  if (!refusal) return {};
  return ipc_fail(ipc_error::make_error("InvalidArg", location::refusal_text({*refusal, {}}, path), false));
}

// Whitespace goes first, then slashes: " /a/b/ " gives "a/b", and "/" gives an empty view. The
// result points into the caller's text and must not outlive it.
std::string_view trimmed_folder(std::string_view folder) {
  folder = vantorel_storage::unicode::trim(folder);
  while (!folder.empty() && folder.front() == '/') folder.remove_prefix(1);
  while (!folder.empty() && folder.back() == '/') folder.remove_suffix(1);
  return folder;
}

IpcError file_error(std::string_view step, const std::filesystem::path& path, std::error_code code) {
  return ipc_error::make_error(
      "Io", fmt::format("{} {}: {}", step, path.string(), vantorel_core::note_files::os_error_text(code)), true);
}

vantorel_core::indexer::ImageNameMap image_map_for_reindex(const state::AppState& state) {
  // Held in a local so that both iterators below come from the same copy.
  const auto names = session_image_basenames(state);
  return vantorel_core::indexer::ImageNameMap(names.begin(), names.end());
}

}  // namespace vantorel_lib::commands
