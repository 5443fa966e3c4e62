#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vantorel_core/error.hpp"
#include "vantorel_core/obsidian_hotkeys.hpp"
#include "vantorel_core/workspace.hpp"

// Carrying out the user's answer to the offer to take over a vault's Obsidian
// settings: CSS themes, appearance and hotkeys go into the workspace folder; the
// vault itself is only read.
namespace vantorel_core::obsidian::import {

inline constexpr char kThemesFolder[] = "themes";

enum class ImportAnswer { Import, Skip, Never };

// "imported", "skipped" or "never": the manifest's `obsidian_import`.
std::string_view decision_text(ImportAnswer answer);

struct ImportSummary {
  std::optional<workspace::AppearanceSettings> appearance;
  std::string decision;
  std::vector<hotkeys::ImportedHotkey> hotkeys;
  std::vector<std::string> themes;
};

Result<ImportSummary> import_tier0(const std::filesystem::path& vault_root, const workspace::Workspace& workspace,
                                   ImportAnswer answer, std::int64_t now);

// Names (without ".css") of the workspace's themes, in byte order.
Result<std::vector<std::string>> list_workspace_themes(const std::filesystem::path& workspace_dir);

// The fields of ".obsidian/appearance.json" that are taken over.
struct AppearanceJson {
  std::string accent_color;
  std::optional<double> base_font_size;
  std::string theme;
  std::string css_theme;
};

// InvalidVault "appearance.json: ..." when the text is not a valid record.
Result<AppearanceJson> parse_appearance_json(std::string_view text);
// The appearance settings of an Obsidian record. A CSS theme is kept only when it is
// one of `workspace_themes`, so a name from vault files never selects anything else.
workspace::AppearanceSettings convert_appearance(const AppearanceJson& json,
                                                 const std::vector<std::string>& workspace_themes);
std::string theme_mode_from(std::string_view theme);
std::optional<std::string> accent_from(std::string_view accent);

}  // namespace vantorel_core::obsidian::import
