// The page's note and folder path arguments made vault-relative paths.
#include <algorithm>

#include "vantorel_lib/note_file_steps.hpp"
#include "vantorel_lib/note_moves.hpp"
#include "vantorel_storage/path.hpp"
#include "vantorel_storage/unicode.hpp"

namespace vantorel_lib::commands {

namespace {

// Backslashes made slashes, each segment sanitised, the whole in NFC.
std::string finish(std::string text) {
  std::replace(text.begin(), text.end(), '\\', '/');
  return vantorel_storage::path::to_nfc(vantorel_storage::path::sanitize_relative(text));
}

}  // namespace

std::string normalize_md_path(std::string_view text) {
  const std::string_view rest = trimmed_folder(text);
  if (rest.empty()) return "Untitled.md";
  std::string path(rest);
  if (!path.ends_with(".md") && !path.ends_with(".markdown")) path += ".md";
  return finish(std::move(path));
}

std::string normalize_folder_path(std::string_view text) {
  return finish(std::string(trimmed_folder(text)));
}

IpcResult<std::string> folder_argument(std::string_view text) {
  std::string folder = normalize_folder_path(text);
  if (folder.empty()) return ipc_fail(ipc_error::make_error("InvalidArg", "empty folder path", false));
  return folder;
}

}  // namespace vantorel_lib::commands
