#pragma once

#include <filesystem>
#include <string>
#include <unordered_map>

// The indexer's image-name map: every image of the vault under its lower-cased file
// name, and the map's fingerprint by which a full scan notices changed images.
namespace vantorel_core::indexer {

// Lower-cased file name -> vault-relative path (NFC, "/" separators).
using ImageNameMap = std::unordered_map<std::string, std::string>;

// Walks the vault (dot-folders below the root not entered, symbolic links not
// followed); the first image met for a name keeps it. Never fails: an entry that
// cannot be read is skipped.
ImageNameMap build_image_basenames(const std::filesystem::path& vault_root);

// SHA-256 (64 lower-case hex digits) of the pairs sorted by key then value, each
// written as key, TAB, value, LF. Independent of walk order.
std::string image_basenames_fingerprint(const ImageNameMap& map);

// True for the nine image extensions (ASCII case ignored) of a file name.
bool has_image_extension(std::string_view file_name);

}  // namespace vantorel_core::indexer
