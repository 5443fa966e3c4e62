#pragma once

#include <filesystem>
#include <string_view>

#include "vantorel_core/error.hpp"

// Checks made before a folder is treated as a vault.
namespace vantorel_core::vault {

struct VaultInfo {
  std::filesystem::path root;  // canonical vault folder
  bool has_obsidian = false;   // root/.obsidian is a folder
  bool no_markdown = false;    // no Markdown file anywhere below root
};

// InvalidVault "path does not exist: <path as given>" or "not a directory: <canonical>";
// Io when canonicalisation or a listing fails. Logs a warning for a read-only folder.
Result<VaultInfo> open_existing(const std::filesystem::path& path);

// Whether a Markdown note lies anywhere below the folder; dot-entries are never
// entered, links are followed, and a folder already on the current walk is not
// entered again (link cycles).
Result<bool> has_markdown_file(const std::filesystem::path& folder);

// A file name counts as Markdown: no leading dot, extension md or markdown in any
// ASCII case.
bool is_markdown_name(std::string_view name);

}  // namespace vantorel_core::vault
