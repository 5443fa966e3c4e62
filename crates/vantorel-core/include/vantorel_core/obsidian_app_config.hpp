#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vantorel_core/error.hpp"

// The few Obsidian editor settings the application follows (".obsidian/app.json")
// and the templates folder (".obsidian/templates.json"). Nothing is ever written.
//
// The attachment and template folders are texts from vault files: a caller that turns
// them into a file-system path must keep the result inside the vault.
namespace vantorel_core::obsidian::app_json {

struct ObsidianAppConfigDto {
  // "root", "fixed", "same_as_note" or "subfolder_of_note".
  std::string attachment_folder_kind = "root";
  // Only for "fixed" (vault-relative) and "subfolder_of_note" (note-relative).
  std::optional<std::string> attachment_folder_path;
  std::vector<std::string> user_ignore_filters;
  // "shortest", "relative" or "absolute".
  std::string new_link_format = "shortest";
  bool use_markdown_links = false;

  friend bool operator==(const ObsidianAppConfigDto&, const ObsidianAppConfigDto&) = default;
};

// Nothing when ".obsidian/app.json" is not a regular file; Io when it cannot be read
// as UTF-8; InvalidVault "app.json: ..." when it is not a valid settings record.
Result<std::optional<ObsidianAppConfigDto>> read_app_config(const std::filesystem::path& vault_root);

// The settings record of an "app.json" text (InvalidVault "app.json: ..." when invalid).
Result<ObsidianAppConfigDto> parse_app_config(std::string_view text);

// Whether a vault folder falls under one of the user's excluded-files filters: a
// "/regex/" filter (RE2 syntax, searched anywhere in the path; one that does not
// compile is skipped), or a folder prefix.
bool matches_ignore_filters(std::string_view folder, const std::vector<std::string>& filters);

// The templates folder of ".obsidian/templates.json", trimmed of blanks and slashes;
// nothing on any problem.
std::optional<std::string> read_templates_folder(const std::filesystem::path& vault_root);

}  // namespace vantorel_core::obsidian::app_json
