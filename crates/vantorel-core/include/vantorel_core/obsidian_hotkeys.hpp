#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vantorel_core/error.hpp"

// Obsidian key bindings converted into the application's key notation
// ("Mod-Shift-f"), for the few commands the application has counterparts for.
namespace vantorel_core::obsidian::hotkeys {

inline constexpr char kHotkeysFile[] = "obsidian_hotkeys.json";

struct ImportedHotkey {
  std::string action;
  std::string key;

  friend bool operator==(const ImportedHotkey&, const ImportedHotkey&) = default;
};

struct CommandMapping {
  std::string_view command_id;
  std::string_view action;
};

// The only Obsidian commands taken over, in the order of the imported list.
inline constexpr std::array<CommandMapping, 7> kCommandTable{{
    {"global-search:open", "search"},
    {"workspace:new-file", "new_note"},
    {"editor:save", "save"},
    {"editor:toggle-source", "toggle_edit"},
    {"graph:open", "graph"},
    {"app:go-back", "go_back"},
    {"switcher:open", "search"},
}};

// A binding's key in the application's notation; empty when there is none.
std::string convert_key(std::string_view key);
// "Mod", "Ctrl", "Shift" or "Alt"; nothing for modifiers without a counterpart.
std::optional<std::string> convert_modifier(std::string_view modifier);
// Converted modifiers in byte order (Alt, Ctrl, Mod, Shift), joined with the key by "-".
std::optional<std::string> convert_binding(const std::vector<std::string>& modifiers, std::string_view key);

// Converts the text of Obsidian's "hotkeys.json": the first binding of every command
// in the table. InvalidVault "hotkeys.json: ..." when the file is not valid.
Result<std::vector<ImportedHotkey>> convert_hotkeys_json(std::string_view text);

// The hotkeys stored in the workspace's "obsidian_hotkeys.json", in file order; nothing
// when that is not a file. Io when it cannot be read, Json when it is not a list of
// records with the texts `action` and `key`.
Result<std::optional<std::vector<ImportedHotkey>>> read_imported(const std::filesystem::path& workspace_dir);

// The text of "obsidian_hotkeys.json": a pretty-printed array, no final line feed.
std::string render(const std::vector<ImportedHotkey>& hotkeys);

}  // namespace vantorel_core::obsidian::hotkeys
