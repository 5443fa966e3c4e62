// Attachments: raw bytes saved beside the note being edited, and the vault's image
// names for embeds that give only a file name.
#include <exception>
#include <future>
#include <mutex>
#include <shared_mutex>

#include <boost/asio/post.hpp>

#include "vantorel_core/attachments.hpp"
#include "vantorel_lib/base64.hpp"
#include "vantorel_lib/command_helpers.hpp"
#include "vantorel_lib/commands.hpp"
#include "vantorel_lib/vault_session.hpp"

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

}  // namespace

IpcResult<std::string> attachment_save(AppState& state, std::optional<std::string> note_path, std::string filename,
                                       std::optional<std::string> ext_hint, std::string bytes_b64) {
  auto handles = session_handles(state);
  if (!handles) return ipc_fail(std::move(handles).error());
  auto bytes = decode_b64(bytes_b64);
  if (!bytes) return ipc_fail(std::move(bytes).error());
  bytes_b64 = std::string();  // the encoded copy is not needed while the file is written

  auto saved = attachments::save_bytes(handles->root, note_path, filename, ext_hint, *bytes);
  if (!saved) return ipc_fail(IpcError::from(saved.error()));
  refresh_image_names(state);
  return std::move(*saved);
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
