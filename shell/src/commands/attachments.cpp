// Attachments: raw bytes saved beside the note being edited, and the vault's image
// names for embeds that give only a file name.
#include <exception>
#include <future>
#include <mutex>
#include <shared_mutex>

#include <boost/asio/post.hpp>

#include "vantorel_core/attachments.hpp"
#include "vantorel_core/note_location.hpp"
#include "vantorel_lib/base64.hpp"
#include "vantorel_lib/command_helpers.hpp"
#include "vantorel_lib/commands.hpp"
#include "vantorel_lib/note_file_steps.hpp"
#include "vantorel_lib/vault_session.hpp"
#include "vantorel_storage/path.hpp"
#include "vantorel_storage/unicode.hpp"

namespace vantorel_lib::commands {

namespace {

namespace attachments = vantorel_core::attachments;

StringMap as_string_map(attachments::ImageNameMap&& names) {
  StringMap out;
  for (auto& [name, rel_path] : names) out.emplace(name, std::move(rel_path));
  return out;
}

// Rescans the open vault's images in the background and replaces its map whole, so a
// saved image resolves by name without the save waiting for a walk of the vault.
void refresh_image_names(const AppState& state) {
  std::shared_lock lock(state.lock);
  if (!state.session || !state.runtime) return;
  boost::asio::post(state.runtime, [root = state.session->root, images = state.session->image_names] {
    std::map<std::string, std::string> fresh;
    try {
      fresh = as_string_map(attachments::scan_image_basenames(root));
    } catch (const std::exception&) {
      // A failed scan leaves no map rather than a stale one.
    }
    std::unique_lock replace(images->lock);
    images->names = std::move(fresh);
  });
}

// The note path as the core saves beside it: its folder goes through the path guard, so
// that no attachment lands in a hidden folder (".obsidian", ".git", the trash) or beside
// a control character, and a folder spelled otherwise on disk (decomposed names of a
// vault synced from another system) is the one used, not a second one. A folder that
// leads outside the vault is left to the core, which words that refusal.
IpcResult<std::optional<std::string>> guarded_note_path(const std::filesystem::path& root,
                                                        const std::optional<std::string>& note_path) {
  namespace location = vantorel_core::note_location;
  if (!note_path) return std::optional<std::string>();
  std::string_view text = vantorel_storage::unicode::trim(*note_path);
  while (text.starts_with('/')) text.remove_prefix(1);
  if (auto clean = refuse_control_characters(text); !clean) return ipc_fail(std::move(clean).error());
  const std::string folder =
      std::filesystem::path(std::string(text)).parent_path().lexically_normal().generic_string();
  if (folder.empty() || folder == "." || folder == "./" || folder == ".." || folder.starts_with("../")) {
    return std::optional<std::string>(*note_path);
  }
  auto found = location::locate(root, folder);
  if (!found) {
    if (found.error().refusal == location::Refusal::Outside) return std::optional<std::string>(*note_path);
    return ipc_fail(ipc_error::make_error("InvalidArg", location::refusal_text(found.error(), *note_path), false));
  }
  return std::optional<std::string>(found->disk_rel + "/note.md");
}

}  // namespace

IpcResult<std::string> attachment_save(AppState& state, std::optional<std::string> note_path, std::string filename,
                                       std::optional<std::string> ext_hint, std::string bytes_b64) {
  auto handles = session_handles(state);
  if (!handles) return ipc_fail(std::move(handles).error());
  auto bytes = decode_b64(bytes_b64);
  if (!bytes) return ipc_fail(std::move(bytes).error());
  bytes_b64 = std::string();  // the encoded copy is not needed while the file is written
  auto beside = guarded_note_path(handles->root, note_path);
  if (!beside) return ipc_fail(std::move(beside).error());

  auto saved = attachments::save_bytes(handles->root, *beside, filename, ext_hint, *bytes);
  if (!saved) return ipc_fail(IpcError::from(saved.error()));
  refresh_image_names(state);
  // As the index names files: NFC, whatever the spelling of the folder on disk.
  return vantorel_storage::path::to_nfc(*saved);
}

IpcResult<StringMap> vault_image_basenames(AppState& state) {
  auto handles = session_handles(state);
  if (!handles) return ipc_fail(std::move(handles).error());
  try {
    auto scan =
        std::async(std::launch::async, [root = handles->root] { return attachments::scan_image_basenames(root); });
    return as_string_map(scan.get());
  } catch (const std::exception& failure) {
    return ipc_fail(ipc_error::make_error("Internal", std::string("join: ") + failure.what(), false));
  }
}

}  // namespace vantorel_lib::commands
