// Taking over a vault's Obsidian themes, appearance and hotkeys into the workspace folder
#include "vantorel_core/obsidian_import.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include <nlohmann/json.hpp>

#include "read_text.hpp"
#include "strict_json.hpp"
#include "vantorel_core/atomic_file.hpp"
#include "vantorel_core/path_text.hpp"
#include "vantorel_storage/unicode.hpp"

namespace vantorel_core::obsidian::import {

namespace {

namespace fs = std::filesystem;
namespace unicode = vantorel_storage::unicode;
using Json = nlohmann::json;

// The part after the last "." of a name, when that "." is not its first character.
std::optional<std::string_view> extension_of(std::string_view name) {
  // "theme.min.css" gives "css", a name such as ".css" has no extension, and "theme." has an empty
  // one.
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return name.substr(dot + 1);
}

bool has_css_extension(std::string_view name) {
  const auto extension = extension_of(name);
  return extension && unicode::ascii_lower(*extension) == "css";
}

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Reads a theme file without following a link planted in its place after the listing.
vantorel_storage::Expected<std::string, std::error_code> read_regular_file(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return vantorel_storage::unexpected(std::error_code(errno, std::generic_category()));
  struct stat info {};
  const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  ::close(fd);
  if (!regular) return vantorel_storage::unexpected(std::make_error_code(std::errc::invalid_argument));
  return read_text::read_bytes(path);
}

bool regular_file_exists(const fs::path& path) {
  std::error_code ec;
  // The overload with an error code does not throw. A failed status query reads as false, so the
  // callers treat such a file as absent.
  return fs::is_regular_file(path, ec);
}

// Copies the vault's CSS themes: regular files only, links and sub-folders are left out.
Result<void> copy_themes(const fs::path& source_dir, const fs::path& themes_dir) {
  std::error_code ec;
  if (!fs::is_directory(source_dir, ec)) return {};
  fs::directory_iterator entries(source_dir, ec);
  if (ec) return fail(CoreError::io(ec));
  for (; entries != fs::directory_iterator(); entries.increment(ec)) {
    if (ec) return fail(CoreError::io(ec));
    const std::string name = entries->path().filename().native();
    if (!has_css_extension(name)) continue;
    // Asks about the entry itself, not what it points to, so a link to a CSS file is not a regular
    // file here and is skipped.
    const auto status = entries->symlink_status(ec);
    if (ec) return fail(CoreError::io(ec));
    if (!fs::is_regular_file(status)) continue;
    auto bytes = read_regular_file(entries->path());
    if (!bytes) return fail(CoreError::io(bytes.error()));
    // The name is kept unchanged, and the first failure ends the copy. Themes written before it
    // stay in the workspace, as nothing here removes them.
    if (auto written = atomic_file::write_or_io(themes_dir / name, *bytes); !written) return written;
  }
  // A failing `increment` turns the iterator into the end iterator, so the loop stops before its
  // own check can run. Without this test a listing cut short would pass for a complete one.
  if (ec) return fail(CoreError::io(ec));
  return {};
}

// `themes` must already include the themes just copied, because `convert_appearance` keeps a CSS
// theme only if it is in that list. No file gives an empty optional, which leaves the manifest's
// appearance as it was.
Result<std::optional<workspace::AppearanceSettings>> read_appearance(const fs::path& file,
                                                                     const std::vector<std::string>& themes) {
  if (!regular_file_exists(file)) return std::optional<workspace::AppearanceSettings>();
  auto text = read_text::read_utf8(file);
  if (!text) return fail(std::move(text).error());
  auto json = parse_appearance_json(*text);
  if (!json) return fail(std::move(json).error());
  return std::optional<workspace::AppearanceSettings>(convert_appearance(*json, themes));
}

// The converted hotkeys, or nothing when the vault has no hotkeys file.
Result<std::vector<hotkeys::ImportedHotkey>> read_hotkeys(const fs::path& file) {
  if (!regular_file_exists(file)) return std::vector<hotkeys::ImportedHotkey>();
  auto text = read_text::read_utf8(file);
  if (!text) return fail(std::move(text).error());
  return hotkeys::convert_hotkeys_json(*text);
}

// An empty list removes the stored file, so bindings from an earlier import do not outlive it and
// `read_imported` then finds nothing. An error from the removal is ignored.
Result<void> store_hotkeys(const fs::path& file, const std::vector<hotkeys::ImportedHotkey>& list) {
  if (list.empty()) {
    std::error_code ignored;
    fs::remove(file, ignored);
    return {};
  }
  return atomic_file::write_or_io(file, hotkeys::render(list));
}

// A missing key reads as empty text, but null is rejected like any other value that is not a
// string.
Result<std::string> text_field(const Json& object, std::string_view key) {
  const auto found = object.find(std::string(key));
  if (found == object.end()) return std::string();
  if (!found->is_string()) {
    return fail(CoreError::invalid_vault("appearance.json: " + strict_json::invalid_type(*found, "a string")));
  }
  return found->get<std::string>();
}

}  // namespace

// This text is what `import_tier0` stores in the manifest and returns in the summary, so changing
// a word also changes saved data.
std::string_view decision_text(ImportAnswer answer) {
  switch (answer) {
    case ImportAnswer::Import: return "imported";
    case ImportAnswer::Skip: return "skipped";
    case ImportAnswer::Never: return "never";
  }
  // Reached only by a value outside the three enumerators. With no `default` in the switch, a
  // compiler can warn when a new answer is not handled.
  return "never";
}

// Checks types only; the meaning of the values is settled in `convert_appearance`. The base font
// size stays unset when it is missing or null, which keeps it distinct from a stored zero.
Result<AppearanceJson> parse_appearance_json(std::string_view text) {
  auto parsed = strict_json::parse(text);
  if (!parsed) return fail(CoreError::invalid_vault("appearance.json: " + parsed.error()));
  if (!parsed->is_object()) {
    return fail(CoreError::invalid_vault("appearance.json: " + strict_json::invalid_type(*parsed, "a map")));
  }
  AppearanceJson out;
  auto accent = text_field(*parsed, "accentColor");
  if (!accent) return fail(std::move(accent).error());
  auto theme = text_field(*parsed, "theme");
  if (!theme) return fail(std::move(theme).error());
  auto css_theme = text_field(*parsed, "cssTheme");
  if (!css_theme) return fail(std::move(css_theme).error());
  out.accent_color = std::move(*accent);
  out.theme = std::move(*theme);
  out.css_theme = std::move(*css_theme);
  if (const auto size = parsed->find("baseFontSize"); size != parsed->end() && !size->is_null()) {
    if (!size->is_number()) {
      return fail(CoreError::invalid_vault("appearance.json: " + strict_json::invalid_type(*size, "a number")));
    }
    out.base_font_size = size->get<double>();
  }
  return out;
}

// Whole names are tried before parts of names, and "light" before "dark". So "obsidian" gives
// "dark", "obsidian-light" gives "light", and a name holding both words also gives "light". Blank
// or unknown text gives "auto".
std::string theme_mode_from(std::string_view theme) {
  const std::string value = unicode::ascii_lower(unicode::trim(theme));
  if (value == "dark" || value == "obsidian") return "dark";
  if (value == "light" || value == "moonstone") return "light";
  if (value == "system") return "auto";
  if (value.find("light") != std::string::npos) return "light";
  if (value.find("dark") != std::string::npos) return "dark";
  return "auto";
}

std::optional<std::string> accent_from(std::string_view accent) {
  const std::string_view value = unicode::trim(accent);
  if (!value.empty() && value.front() == '#' && (value.size() == 4 || value.size() == 7)) {
    return unicode::ascii_lower(value);
  }
  // Accepts six hex digits without the leading "#": "7C3AED" becomes "#7c3aed". A three-digit
  // value is taken only with its "#".
  if (value.size() == 6 && std::all_of(value.begin(), value.end(), is_hex_digit)) {
    return "#" + unicode::ascii_lower(value);
  }
  return std::nullopt;
}

// Values that cannot be used are left unset instead of failing the import: an unrecognised accent,
// a font size of zero or less, or a CSS theme missing from the workspace. The theme is compared
// with the listed names exactly, including case.
workspace::AppearanceSettings convert_appearance(const AppearanceJson& json,
                                                 const std::vector<std::string>& workspace_themes) {
  workspace::AppearanceSettings settings;
  settings.theme_mode = theme_mode_from(json.theme);
  settings.accent_color = accent_from(json.accent_color);
  if (json.base_font_size && *json.base_font_size > 0) settings.base_font_size = json.base_font_size;
  const std::string css_theme(unicode::trim(json.css_theme));
  if (!css_theme.empty() && std::find(workspace_themes.begin(), workspace_themes.end(), css_theme) != workspace_themes.end()) {
    settings.css_theme = css_theme;
  }
  return settings;
}

// Returns names without the extension, which is the form `convert_appearance` compares against. A
// missing folder is an empty list, not an error.
Result<std::vector<std::string>> list_workspace_themes(const fs::path& workspace_dir) {
  const fs::path themes_dir = workspace_dir / kThemesFolder;
  std::error_code ec;
  if (!fs::is_directory(themes_dir, ec)) return std::vector<std::string>();
  fs::directory_iterator entries(themes_dir, ec);
  if (ec) return fail(CoreError::io(ec));
  std::vector<std::string> names;
  for (; entries != fs::directory_iterator(); entries.increment(ec)) {
    if (ec) return fail(CoreError::io(ec));
    const std::string name = entries->path().filename().native();
    if (!has_css_extension(name)) continue;
    // `has_css_extension` has just ensured a dot after the first character, so the stem is never
    // empty. "theme.min.css" gives "theme.min".
    std::string stem = name.substr(0, name.rfind('.'));
    // File names can hold arbitrary bytes on POSIX systems, so a stem that is not valid UTF-8 is
    // left out of the text list.
    if (!unicode::is_valid_utf8(stem)) continue;
    names.push_back(std::move(stem));
  }
  if (ec) return fail(CoreError::io(ec));
  // Directory order is unspecified; sorting makes the result repeatable.
  std::sort(names.begin(), names.end());
  return names;
}

// Each answer is recorded in the manifest, but only `Import` copies anything. The manifest is
// written last, so an error on the way leaves the stored one unchanged, although themes or hotkeys
// may already have been written.
Result<ImportSummary> import_tier0(const fs::path& vault_root, const workspace::Workspace& workspace,
                                   ImportAnswer answer, std::int64_t now) {
  auto stored = workspace.read_manifest();
  // When the manifest cannot be read, a fresh one is used, so the answer can still be recorded.
  workspace::Manifest manifest = stored ? std::move(*stored) : workspace.fresh_manifest(now);
  manifest.obsidian_import = std::string(decision_text(answer));
  manifest.last_mounted_at = now;

  // For the other two answers this list goes straight into the summary, so it reports the themes
  // the workspace already has.
  auto themes = list_workspace_themes(workspace.dir);
  if (!themes) return fail(std::move(themes).error());

  ImportSummary summary;
  summary.decision = *manifest.obsidian_import;
  if (answer == ImportAnswer::Import) {
    const fs::path obsidian = vault_root / ".obsidian";
    const fs::path themes_dir = workspace.dir / kThemesFolder;
    std::error_code ec;
    fs::create_directories(themes_dir, ec);
    if (ec) return fail(CoreError::io(ec));
    if (auto copied = copy_themes(obsidian / "themes", themes_dir); !copied) return fail(std::move(copied).error());
    // Listed again because the copy may have added themes, and the appearance step below needs to
    // find them.
    themes = list_workspace_themes(workspace.dir);
    if (!themes) return fail(std::move(themes).error());

    auto appearance = read_appearance(obsidian / "appearance.json", *themes);
    if (!appearance) return fail(std::move(appearance).error());
    // The outer `*` unwraps the result and the inner one the optional; without an appearance file
    // the earlier settings stay.
    if (*appearance) manifest.appearance = std::move(**appearance);

    auto imported = read_hotkeys(obsidian / "hotkeys.json");
    if (!imported) return fail(std::move(imported).error());
    if (auto stored_hotkeys = store_hotkeys(workspace.dir / hotkeys::kHotkeysFile, *imported); !stored_hotkeys) {
      return fail(std::move(stored_hotkeys).error());
    }
    summary.hotkeys = std::move(*imported);
  }

  if (auto written = workspace.write_manifest_struct(manifest); !written) return fail(std::move(written).error());
  // Taken from the manifest rather than from the import, so it also shows settings kept from
  // earlier.
  summary.appearance = manifest.appearance;
  summary.themes = std::move(*themes);
  return summary;
}

}  // namespace vantorel_core::obsidian::import
