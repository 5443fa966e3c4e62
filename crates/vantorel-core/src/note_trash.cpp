// The trash folder of the vault and the clearing of a deleted folder's remains.
#include "vantorel_core/note_trash.hpp"

#include "ids.hpp"
#include "vantorel_core/note_files.hpp"

namespace vantorel_core::note_trash {

namespace {

namespace fs = std::filesystem;
using vantorel_storage::Expected;
using vantorel_storage::unexpected;

// True when anything but folders is left in the tree; an entry that cannot be looked
// at counts as something left. Symbolic links are entries, never followed.
bool holds_anything_but_folders(const fs::path& folder) {
  std::error_code ec;
  fs::recursive_directory_iterator it(folder, fs::directory_options::none, ec);
  if (ec) return true;
  for (const fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
    if (ec) return true;
    const auto status = it->symlink_status(ec);
    if (ec || !fs::is_directory(status)) return true;
  }
  return ec.operator bool();
}

std::string last_component(std::string_view folder) {
  const std::size_t slash = folder.rfind('/');
  return std::string(slash == std::string_view::npos ? folder : folder.substr(slash + 1));
}

}  // namespace

std::string trash_file_name(std::string_view note_id) { return std::string(note_id) + ".md"; }

std::optional<fs::path> trash_file_path(const fs::path& vault_root, std::string_view note_id) {
  const fs::path folder = vault_root / kTrashFolderName;
  std::error_code ec;
  if (!fs::is_directory(fs::symlink_status(folder, ec))) return std::nullopt;
  return folder / trash_file_name(note_id);
}

std::string describe(const TrashFolderFailure& failure) {
  if (failure.code) return note_files::os_error_text(failure.code);
  return "the trash folder leads outside the vault";
}

Expected<fs::path, TrashFolderFailure> ensure_trash_folder(const fs::path& vault_root) {
  const fs::path trash = vault_root / kTrashFolderName;
  std::error_code ec;
  fs::create_directories(trash, ec);
  if (ec) return unexpected(TrashFolderFailure{ec});
  auto root = note_files::real_location(fs::absolute(vault_root));
  auto real = note_files::real_location(fs::absolute(trash));
  if (!root || !real || !note_files::is_within(*root, *real)) return unexpected(TrashFolderFailure{});
  return trash;
}

Expected<void, RemainsFailure> clear_folder_remains(const fs::path& vault_root, std::string_view folder_rel,
                                                    const fs::path& folder) {
  if (!holds_anything_but_folders(folder)) {
    // remove_all removes a symbolic link itself, never what it leads to.
    std::error_code ec;
    fs::remove_all(folder, ec);
    if (ec) return unexpected(RemainsFailure{std::nullopt, ec});
    return {};
  }
  auto trash = ensure_trash_folder(vault_root);
  if (!trash) return unexpected(RemainsFailure{trash.error(), {}});
  const fs::path kept = *trash / (last_component(folder_rel) + "-" + ids::new_id());
  if (auto error = note_files::rename_no_replace(folder, kept)) return unexpected(RemainsFailure{std::nullopt, error});
  return {};
}

}  // namespace vantorel_core::note_trash
