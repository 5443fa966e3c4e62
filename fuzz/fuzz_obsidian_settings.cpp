// Fuzzes the readers of a vault's Obsidian settings: "app.json" (with its excluded-files
// filters applied to a few folders), "hotkeys.json" and "appearance.json". Every reader
// gets the same text.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "vantorel_core/obsidian_app_config.hpp"
#include "vantorel_core/obsidian_hotkeys.hpp"
#include "vantorel_core/obsidian_import.hpp"

namespace obsidian = vantorel_core::obsidian;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  if (const auto config = obsidian::app_json::parse_app_config(text)) {
    for (const std::string_view folder : {"", "Projects", "Projects/Archive", "café/ünï", ".obsidian"}) {
      (void)obsidian::app_json::matches_ignore_filters(folder, config->user_ignore_filters);
    }
  }

  if (const auto hotkeys = obsidian::hotkeys::convert_hotkeys_json(text)) {
    (void)obsidian::hotkeys::render(*hotkeys);
  }

  if (const auto appearance = obsidian::import::parse_appearance_json(text)) {
    const std::vector<std::string> themes = {"Minimal", "Things"};
    (void)obsidian::import::convert_appearance(*appearance, themes);
  }
  (void)obsidian::import::theme_mode_from(text);
  (void)obsidian::import::accent_from(text);
  return 0;
}
