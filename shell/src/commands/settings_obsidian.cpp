// The Obsidian settings commands: the import offer and its decision, the imported
// appearance, hotkeys and CSS themes, and the vault's ".obsidian/app.json".
#include <chrono>
#include <cmath>
#include <fstream>
#include <mutex>
#include <shared_mutex>
#include <sstream>
#include <system_error>

#include "vantorel_core/obsidian_app_config.hpp"
#include "vantorel_core/obsidian_hotkeys.hpp"
#include "vantorel_core/obsidian_import.hpp"
#include "vantorel_core/path_text.hpp"
#include "vantorel_core/workspace.hpp"
#include "vantorel_lib/command_helpers.hpp"
#include "vantorel_lib/commands.hpp"
#include "vantorel_lib/vault_session.hpp"

namespace vantorel_lib::commands {

namespace {

namespace fs = std::filesystem;
namespace obsidian = vantorel_core::obsidian;
using ImportAnswer = obsidian::import::ImportAnswer;
using vantorel_core::workspace::Workspace;

// For the commands that look at the session under the state's lock themselves instead of going
// through session_handles.
IpcError no_vault() { return ipc_error::make_error("NoVault", "no vault is currently open", false); }

// The kind names the part that failed, such as the manifest or the hotkeys, while the message
// stays that of the core error.
IpcError kind_with_text(const char* kind, const vantorel_core::CoreError& error) {
  return ipc_error::make_error(kind, error.message(), false);
}

// Built from the paths the session already holds, so nothing is resolved again. The order matters:
// the workspace directory first, then the vault root.
Workspace workspace_of(const state::VaultSession& session) { return Workspace{session.workspace_dir, session.root}; }

// Takes the request form and, for two of the answers, the past form as well: "skip" and "skipped"
// both give Skip. The match is exact, so "Skip" gives nothing.
std::optional<ImportAnswer> strategy_of(std::string_view text) {
  if (text == "import" || text == "imported") return ImportAnswer::Import;
  if (text == "skip" || text == "skipped") return ImportAnswer::Skip;
  if (text == "never") return ImportAnswer::Never;
  return std::nullopt;
}

// The settings view for the session; the caller holds the state's read lock.
IpcResult<ObsidianSettingsDto> load_obsidian_settings(const state::VaultSession& session) {
  // The manifest, the hotkeys and the themes are read from disk on each call, and the first
  // failure ends it, so the caller gets a whole view or an error.
  auto manifest = workspace_of(session).read_manifest();
  if (!manifest) return ipc_fail(kind_with_text("Manifest", manifest.error()));
  ObsidianSettingsDto dto;
  dto.obsidian_import = manifest->obsidian_import;
  // The offer is made only while the manifest holds no answer. Once one is recorded, whichever it
  // is, the offer stays away.
  dto.should_offer = session.has_obsidian && !manifest->obsidian_import;
  if (const auto& appearance = manifest->appearance) {
    std::optional<double> font_size = appearance->base_font_size;
    // JSON has no form for infinity or NaN, so such a size is treated as not set.
    if (font_size && !std::isfinite(*font_size)) font_size.reset();
    dto.appearance =
        AppearanceSettingsDto{appearance->theme_mode, appearance->accent_color, font_size, appearance->css_theme};
  }
  auto hotkeys = obsidian::hotkeys::read_imported(session.workspace_dir);
  if (!hotkeys) return ipc_fail(kind_with_text("ObsidianHotkeys", hotkeys.error()));
  // Hotkeys that were never imported give an empty list and no error. value_or returns a copy
  // here, so moving the strings out of it leaves the original alone.
  for (auto& hotkey : hotkeys->value_or(std::vector<obsidian::hotkeys::ImportedHotkey>{})) {
    dto.hotkeys.push_back(ObsidianHotkeyDto{std::move(hotkey.action), std::move(hotkey.key)});
  }
  auto themes = obsidian::import::list_workspace_themes(session.workspace_dir);
  if (!themes) return ipc_fail(kind_with_text("ObsidianThemes", themes.error()));
  dto.themes = std::move(*themes);
  return dto;
}

// Folds only the letters A to Z, whatever the locale. Other bytes have to be equal, so accented
// letters in different case do not match.
bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The theme file of `name` directly in `themes`: "<name>.css" exactly, else a file whose
// extension is "css" in another letter case (the listing accepts those too). A name
// that is not a single file name names nothing.
std::optional<fs::path> theme_file(const fs::path& themes, std::string_view name) {
  // A slash would let the joined path leave the themes folder, as "../x" does, and a zero byte
  // would end the path early in the system call.
  if (name.find('/') != std::string_view::npos || name.find('\0') != std::string_view::npos || name == "." ||
      name == "..") {
    return std::nullopt;
  }
  std::error_code ec;
  const fs::path exact = themes / (std::string(name) + ".css");
  // The exact name goes first, so with both "Nord.css" and "Nord.CSS" present the answer does not
  // depend on the directory order.
  if (fs::is_regular_file(exact, ec)) return exact;
  // Opening and advancing both report through ec, so a missing or unreadable folder ends the
  // search without an exception.
  for (fs::directory_iterator it(themes, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string file = it->path().filename().string();
    // The 4 is the length of ".css". For "Nord" only names of 8 characters pass, which rules out
    // "Nord-dark.css" with its 13. The name itself has to match in letter case.
    if (file.size() != name.size() + 4 || !file.starts_with(name)) continue;
    if (!ascii_iequals(std::string_view(file).substr(name.size()), ".css")) continue;
    // A separate error code keeps one entry whose type cannot be read from ending the whole loop
    // through ec.
    std::error_code type_ec;
    if (it->is_regular_file(type_ec)) return it->path();
  }
  return std::nullopt;
}

}  // namespace

// The lock is held through the file reads, because the session is passed by reference and must not
// be replaced meanwhile.
IpcResult<ObsidianSettingsDto> obsidian_settings(AppState& state) {
  std::shared_lock lock(state.lock);
  if (!state.session) return ipc_fail(no_vault());
  return load_obsidian_settings(*state.session);
}

// Runs the import on a copy of the workspace paths without holding the state's lock, then takes
// the lock again to build the view.
IpcResult<ObsidianSettingsDto> obsidian_import(AppState& state, std::string strategy) {
  const auto answer = strategy_of(strategy);
  if (!answer) return ipc_fail(ipc_error::make_error("InvalidArg", "unknown strategy: " + strategy, false));
  Workspace workspace;
  {
    std::shared_lock lock(state.lock);
    if (!state.session) return ipc_fail(no_vault());
    workspace = workspace_of(*state.session);
  }
  const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  auto imported = obsidian::import::import_tier0(workspace.vault_root, workspace, *answer, now);
  if (!imported) return ipc_fail(kind_with_text("ObsidianImport", imported.error()));
  std::shared_lock lock(state.lock);
  // The session may have changed during the import, so it is checked again. The view is that of
  // the vault open now, and a vault closed meanwhile gives NoVault even though the import was
  // done.
  if (!state.session) return ipc_fail(no_vault());
  return load_obsidian_settings(*state.session);
}

// Reads the manifest, changes only the theme in it and writes it back, so the other appearance
// settings stay. Whether a theme of that name exists is not checked here.
IpcResult<ObsidianSettingsDto> obsidian_set_css_theme(AppState& state, std::optional<std::string> css_theme) {
  std::shared_lock lock(state.lock);
  if (!state.session) return ipc_fail(no_vault());
  const Workspace workspace = workspace_of(*state.session);
  auto manifest = workspace.read_manifest();
  if (!manifest) return ipc_fail(kind_with_text("Manifest", manifest.error()));
  // A manifest without an appearance section gets one with default values.
  auto appearance = manifest->appearance.value_or(vantorel_core::workspace::AppearanceSettings{});
  // No name, an empty one and one of only white space all clear the theme. Another name is stored
  // as given, so " Nord " keeps its spaces.
  const bool blank = !css_theme || css_theme->find_first_not_of(" \t\n\r\f\v") == std::string::npos;
  appearance.css_theme = blank ? std::nullopt : std::move(css_theme);
  manifest->appearance = std::move(appearance);
  // The write has to come before the view is loaded, since loading reads the manifest from disk
  // again.
  if (auto written = workspace.write_manifest_struct(*manifest); !written) {
    return ipc_fail(kind_with_text("Manifest", written.error()));
  }
  return load_obsidian_settings(*state.session);
}

IpcResult<std::string> obsidian_theme_css(AppState& state, std::string name) {
  std::shared_lock lock(state.lock);
  if (!state.session) return ipc_fail(no_vault());
  const auto file = theme_file(state.session->workspace_dir / obsidian::import::kThemesFolder, name);
  if (!file) return ipc_fail(ipc_error::make_error("NotFound", "theme not found: " + name, false));
  std::ifstream in(*file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  // The input stream is tested and not the output one: copying an empty file sets the fail bit on
  // the output stream, yet an empty theme is valid and returns empty text.
  if (!in || in.bad()) {
    const std::error_code ec(errno, std::generic_category());
    return ipc_fail(ipc_error::make_error(
        "Io", "read theme " + vantorel_core::path_text::display(*file) + ": " + ec.message(), true));
  }
  return text.str();
}

// Missing or unreadable settings are no error here: the caller then gets the default values.
IpcResult<ObsidianAppConfigDto> vault_obsidian_config(AppState& state) {
  auto handles = session_handles(state);
  if (!handles) return ipc_fail(std::move(handles).error());
  auto read = obsidian::app_json::read_app_config(handles->root);
  const auto config = read && *read ? **read : obsidian::app_json::ObsidianAppConfigDto{};
  // An attachment folder that is not set is passed on as empty text.
  return ObsidianAppConfigDto{config.attachment_folder_kind, config.attachment_folder_path.value_or(""),
                              config.user_ignore_filters, config.new_link_format, config.use_markdown_links};
}

}  // namespace vantorel_lib::commands
