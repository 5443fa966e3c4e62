#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

// The front end's files, compiled into the program at build time: each file
// Brotli-compressed, keyed by its path with a leading "/", in key order.
namespace vantorel_lib::frontend {

struct AssetFile {
  std::string_view key;
  std::string_view brotli;
};

// The policy sources of one HTML document's own inline scripts and styles.
struct DocumentHashes {
  std::string_view key;
  std::span<const std::string_view> scripts;
  std::span<const std::string_view> styles;
};

struct AssetTable {
  std::span<const AssetFile> files;            // sorted by key
  std::span<const std::string_view> script_hashes;  // one "'sha256-…'" per script file, key order
  std::span<const DocumentHashes> documents;

  const AssetFile* find(std::string_view key) const;
  const DocumentHashes* document(std::string_view key) const;
};

// The table generated from the configured front-end folder.
const AssetTable& embedded_assets();

// The file's bytes, or nothing when the stored bytes do not decompress.
std::optional<std::string> decompress(std::string_view brotli);

}  // namespace vantorel_lib::frontend
