#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "vantorel_core/error.hpp"

// The data root, the per-vault workspace folder and its manifest "workspace.toml".
namespace vantorel_core::workspace {

inline constexpr std::uint32_t kSchemaVersion = 1;
inline constexpr char kManifestFile[] = "workspace.toml";

// The per-user folder for everything kept outside the vaults; created on demand.
Result<std::filesystem::path> platform_root();

struct AppearanceSettings {
  std::optional<std::string> theme_mode;
  std::optional<std::string> accent_color;
  std::optional<double> base_font_size;
  std::optional<std::string> css_theme;

  friend bool operator==(const AppearanceSettings&, const AppearanceSettings&) = default;
};

struct Manifest {
  std::uint32_t schema_version = kSchemaVersion;
  std::string vault_path;
  std::int64_t created_at = 0;
  std::int64_t last_mounted_at = 0;
  std::optional<std::string> obsidian_import;
  std::optional<AppearanceSettings> appearance;

  friend bool operator==(const Manifest&, const Manifest&) = default;
};

// The workspace id of a canonical vault path given as text: the first 16 bytes of its
// SHA-256 in lower-case Crockford base-32, RFC 4648 bit order, 26 characters.
std::string workspace_id(std::string_view canonical_path_text);

// TOML text of a manifest, keys in their fixed order.
std::string render_manifest(const Manifest& manifest);
// Reads manifest TOML; TomlDe on syntax errors, missing required keys or wrong types.
Result<Manifest> parse_manifest(std::string_view text);

struct Workspace {
  std::filesystem::path dir;         // data root / "vaults" / id
  std::filesystem::path vault_root;  // canonical vault folder

  // Derives the workspace of a vault folder; creates nothing.
  static Result<Workspace> resolve(const std::filesystem::path& vault_path);

  std::filesystem::path manifest_path() const { return dir / kManifestFile; }
  // The opening's first step: the workspace folder with "cache" and "themes".
  Result<void> create_folders() const;
  // The manifest a first opening writes: version 1, both times `now`, nothing optional.
  Manifest fresh_manifest(std::int64_t now) const;

  Result<Manifest> read_manifest() const;
  // Records an opening at `now`: keeps a readable manifest's creation time and
  // settings, replaces an unreadable one, refuses another schema version.
  Result<void> write_manifest(std::int64_t now) const;
  // Writes a complete manifest; refuses any schema version but 1.
  Result<void> write_manifest_struct(const Manifest& manifest) const;

  friend bool operator==(const Workspace&, const Workspace&) = default;
};

}  // namespace vantorel_core::workspace
