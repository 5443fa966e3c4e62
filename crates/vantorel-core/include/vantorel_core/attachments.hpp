#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "vantorel_core/error.hpp"
#include "vantorel_core/indexer_images.hpp"

// Images by file name for the front end, and the writer of pasted or dropped
// attachments.
namespace vantorel_core::attachments {

using ImageNameMap = indexer::ImageNameMap;

// Every image of the vault outside hidden entries, under its lower-cased file name;
// the shallowest image wins a name, then the first met. Never fails: entries that
// cannot be read are skipped.
ImageNameMap scan_image_basenames(const std::filesystem::path& vault_root);

// The relative path's ordinary name components that are UTF-8, joined with "/"
// (no Unicode normalisation).
std::string to_posix(const std::filesystem::path& relative);

// Whether the path exists (following symbolic links); every error counts as no.
bool exists(const std::filesystem::path& path);

// Reserves a free name in `folder`: "<stem>.<ext>", else "<stem>-1.<ext>" ... up to
// "<stem>-9999.<ext>" (without ".<ext>" when `ext` is empty), by creating the file
// exclusively (empty), so that a concurrent writer is never overwritten. Returns its path.
Result<std::filesystem::path> pick_unique(const std::filesystem::path& folder, std::string_view stem,
                                          std::string_view ext);

// Stores bytes as a new file beside the note (or in the vault folder) under a cleaned,
// unique version of the requested name; returns its vault-relative path. An extension
// hint counts when it is empty (no extension) or 1 to 8 ASCII letters or digits; any
// other hint counts as none ("bin"). Nothing is created outside the vault, also not
// through symbolic links, and nothing existing is ever replaced.
Result<std::string> save_bytes(const std::filesystem::path& vault_root, std::optional<std::string_view> note_rel_path,
                               std::string_view requested_name, std::optional<std::string_view> ext_hint,
                               std::string_view bytes);

}  // namespace vantorel_core::attachments
