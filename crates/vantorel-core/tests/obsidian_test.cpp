// Tests of reading Obsidian settings and taking over themes, appearance and hotkeys
#include <gtest/gtest.h>

#include "vantorel_core/obsidian_app_config.hpp"
#include "vantorel_core/obsidian_hotkeys.hpp"
#include "vantorel_core/obsidian_import.hpp"
#include "vantorel_testing/temp_home.hpp"
#include "vault_files_support.hpp"

namespace fs = std::filesystem;
namespace app_json = vantorel_core::obsidian::app_json;
namespace hotkeys = vantorel_core::obsidian::hotkeys;
namespace import = vantorel_core::obsidian::import;
using import::ImportAnswer;
using vantorel_core::workspace::AppearanceSettings;
using vantorel_core::workspace::Workspace;
using vantorel_testing::read_file;
using vantorel_testing::write_file;

namespace {

// Tests only read this tree. Each one works on its own copy, because several of them delete or
// overwrite files under .obsidian.
const fs::path kFixture = fs::path(VANTOREL_TEST_DATA_DIR) / "vault_files" / "obsidian_vault";

}  // namespace

// Gives each test a fresh vault copy and a workspace that already has a themes folder and a
// manifest. Tests that need one of these absent remove it themselves.
class ObsidianImportTest : public vantorel_testing::TempHomeTest {
 protected:
  // Checks here use EXPECT because the ASSERT macros of gtest contain a return statement, which
  // does not compile in a constructor.
  ObsidianImportTest() {
    fs::copy(kFixture, vault_, fs::copy_options::recursive);
    auto ws = Workspace::resolve(vault_);
    EXPECT_TRUE(ws);
    workspace_ = *ws;
    // The skip and never test calls fs::is_empty on this folder, and that call throws when the
    // path does not exist.
    fs::create_directories(workspace_.dir / "themes");
    // Creation time 100 lies below every time the tests pass to the import, so a kept created_at
    // can be told from a new one.
    EXPECT_TRUE(workspace_.write_manifest(100));
  }

  // Built from a base class member, which is ready by then because bases are constructed before
  // the members of the derived class.
  fs::path vault_ = temp_home_.root() / "vault";
  Workspace workspace_;
  // Computed on each call because workspace_ gets its real value only in the constructor body. A
  // field initialised here would see the default workspace.
  fs::path hotkeys_file_() const { return workspace_.dir / "obsidian_hotkeys.json"; }
};

TEST_F(ObsidianImportTest, ImportTakesOverThemesAppearanceAndHotkeys) {
  // Has to exist before the import runs, so that the empty log checked at the end covers the whole
  // run.
  vault_files_test::LogCapture log;
  auto summary = import::import_tier0(vault_, workspace_, ImportAnswer::Import, 200);
  ASSERT_TRUE(summary) << summary.error().message();

  // The values are the theme mode, the accent colour, the base font size and the CSS theme name,
  // as they follow from the fixture's settings. Changing the fixture means changing them here.
  AppearanceSettings expected{"dark", "#a1b2c3", 16.0, "Minimal"};
  EXPECT_EQ(summary->appearance, expected);
  EXPECT_EQ(summary->decision, "imported");
  EXPECT_EQ(summary->themes, (std::vector<std::string>{"Minimal", "Night"}));
  // Order counts in this comparison. "search" occurs twice, so an action can have several keys and
  // the list must not be treated as a map from action to key.
  const std::vector<hotkeys::ImportedHotkey> expected_hotkeys = {
      {"search", "Mod-Shift-f"},      {"new_note", "Mod-p"}, {"save", "ArrowLeft"},
      {"toggle_edit", "Alt-Ctrl-F12"}, {"graph", "Mod-home"}, {"search", "Alt-Ctrl-Mod-Shift-o"},
  };
  EXPECT_EQ(summary->hotkeys, expected_hotkeys);

  // Read back from disk, to show that the result was stored and not just returned. The import
  // moves last_mounted_at to 200 but leaves created_at at 100.
  auto manifest = workspace_.read_manifest();
  ASSERT_TRUE(manifest);
  EXPECT_EQ(manifest->obsidian_import, "imported");
  EXPECT_EQ(manifest->appearance, expected);
  EXPECT_EQ(manifest->created_at, 100);
  EXPECT_EQ(manifest->last_mounted_at, 200);

  // Compares the exact text: two-space indent, the same order as the summary and no newline at the
  // end. Any change to the JSON formatting shows up here.
  EXPECT_EQ(read_file(hotkeys_file_()),
            "[\n  {\n    \"action\": \"search\",\n    \"key\": \"Mod-Shift-f\"\n  },\n"
            "  {\n    \"action\": \"new_note\",\n    \"key\": \"Mod-p\"\n  },\n"
            "  {\n    \"action\": \"save\",\n    \"key\": \"ArrowLeft\"\n  },\n"
            "  {\n    \"action\": \"toggle_edit\",\n    \"key\": \"Alt-Ctrl-F12\"\n  },\n"
            "  {\n    \"action\": \"graph\",\n    \"key\": \"Mod-home\"\n  },\n"
            "  {\n    \"action\": \"search\",\n    \"key\": \"Alt-Ctrl-Mod-Shift-o\"\n  }\n]");
  EXPECT_EQ(read_file(workspace_.dir / "themes" / "Minimal.css"),
            read_file(vault_ / ".obsidian" / "themes" / "Minimal.css"));
  // The extension counts in any letter case and the copy keeps its file name, while the summary
  // lists the theme as "Night".
  EXPECT_TRUE(fs::exists(workspace_.dir / "themes" / "Night.CSS"));
  EXPECT_FALSE(fs::exists(workspace_.dir / "themes" / "notes.txt"));
  EXPECT_FALSE(fs::exists(workspace_.dir / "themes" / "Things"));
  EXPECT_EQ(log.text(), "");  // no binding with an empty key in the fixture
}

TEST_F(ObsidianImportTest, LinkedThemesAndUnknownThemeNamesAreRefused) {
  const fs::path secret = temp_home_.root() / "secret.css";
  write_file(secret, "outside the vault");
  // The link's name ends in .css like that of a real theme, so the name alone would let it in.
  // Leaving it out does not fail the import, and the other two themes still arrive.
  fs::create_symlink(secret, vault_ / ".obsidian" / "themes" / "Linked.css");
  // Replaces the fixture's appearance file. The theme name matches none of the imported themes and
  // is dropped on its own, while the mode "light" from the same file is still taken over.
  write_file(vault_ / ".obsidian" / "appearance.json", R"({"cssTheme": "../../etc/passwd", "theme": "light"})");
  auto summary = import::import_tier0(vault_, workspace_, ImportAnswer::Import, 200);
  ASSERT_TRUE(summary);
  EXPECT_FALSE(fs::exists(workspace_.dir / "themes" / "Linked.css"));
  EXPECT_EQ(summary->themes, (std::vector<std::string>{"Minimal", "Night"}));
  ASSERT_TRUE(summary->appearance);
  EXPECT_EQ(summary->appearance->css_theme, std::nullopt);
  EXPECT_EQ(summary->appearance->theme_mode, "light");
}

TEST_F(ObsidianImportTest, SkipAndNeverOnlyRecordTheDecision) {
  // A marker that must survive both answers. An import that finds no hotkeys deletes this file
  // instead, as the test without an Obsidian folder shows.
  write_file(hotkeys_file_(), "[]");
  // Both answers run on the same workspace, so the second round also shows that "never" replaces a
  // "skipped" recorded earlier.
  for (const auto& [answer, text] : {std::pair{ImportAnswer::Skip, "skipped"}, std::pair{ImportAnswer::Never, "never"}}) {
    auto summary = import::import_tier0(vault_, workspace_, answer, 300);
    ASSERT_TRUE(summary);
    EXPECT_TRUE(summary->hotkeys.empty());
    auto manifest = workspace_.read_manifest();
    ASSERT_TRUE(manifest);
    EXPECT_EQ(manifest->obsidian_import, text);
    EXPECT_EQ(manifest->last_mounted_at, 300);
    EXPECT_EQ(manifest->appearance, std::nullopt);
    EXPECT_TRUE(fs::is_empty(workspace_.dir / "themes"));
    EXPECT_EQ(read_file(hotkeys_file_()), "[]");
  }
}

// A vault without settings still counts as imported: the themes folder is created again, an old
// hotkeys file is removed and the appearance stays unset.
TEST_F(ObsidianImportTest, ImportWithoutObsidianFolder) {
  fs::remove_all(vault_ / ".obsidian");
  fs::remove_all(workspace_.dir / "themes");
  fs::remove(workspace_.manifest_path());  // a fresh manifest is used
  write_file(hotkeys_file_(), "[]");
  auto summary = import::import_tier0(vault_, workspace_, ImportAnswer::Import, 400);
  ASSERT_TRUE(summary);
  EXPECT_TRUE(fs::is_directory(workspace_.dir / "themes"));
  EXPECT_FALSE(fs::exists(hotkeys_file_()));
  auto manifest = workspace_.read_manifest();
  ASSERT_TRUE(manifest);
  EXPECT_EQ(manifest->obsidian_import, "imported");
  // With the old manifest gone, the creation time comes from the time passed to the import, not
  // from the 100 of the fixture.
  EXPECT_EQ(manifest->created_at, 400);
  EXPECT_EQ(manifest->appearance, std::nullopt);
}

TEST_F(ObsidianImportTest, InvalidSettingsFailWithoutTouchingTheManifest) {
  // Kept as raw text so that any rewrite is noticed. Even an update of last_mounted_at alone, from
  // 100 to 500, would make the comparison fail.
  const std::string before = read_file(workspace_.manifest_path());
  struct Case {
    const char* file;
    const char* content;
    const char* prefix;
  };
  // In order: a list where an object is expected, a binding without a key, a key repeated inside
  // one binding, a null theme, and extra data after the document. The third case shows that
  // bindings are checked even for a command that is not among the imported ones.
  const Case cases[] = {
      {"hotkeys.json", R"([{"key": "a"}])", "vault path is invalid: hotkeys.json: "},
      {"hotkeys.json", R"({"editor:save": [{"modifiers": ["Mod"]}]})", "vault path is invalid: hotkeys.json: "},
      {"hotkeys.json", R"({"other:cmd": [{"key": "a", "key": "b"}]})", "vault path is invalid: hotkeys.json: "},
      {"appearance.json", R"({"theme": null})", "vault path is invalid: appearance.json: "},
      {"appearance.json", R"({"theme": "dark"} {})", "vault path is invalid: appearance.json: "},
  };
  for (const auto& c : cases) {
    // Restores the whole settings folder, since a broken hotkeys.json left from an earlier case
    // could fail the import before appearance.json matters.
    fs::remove_all(vault_ / ".obsidian");
    fs::copy(kFixture / ".obsidian", vault_ / ".obsidian", fs::copy_options::recursive);
    write_file(vault_ / ".obsidian" / c.file, c.content);
    auto summary = import::import_tier0(vault_, workspace_, ImportAnswer::Import, 500);
    ASSERT_FALSE(summary) << c.content;
    EXPECT_EQ(summary.error().variant_name(), "InvalidVault");
    // rfind with position 0 can only match at the start, so this is a prefix test. The parser's
    // own wording after the prefix stays free to change.
    EXPECT_EQ(summary.error().message().rfind(c.prefix, 0), 0u) << summary.error().message();
    EXPECT_EQ(read_file(workspace_.manifest_path()), before);
  }
}

TEST_F(ObsidianImportTest, OtherSchemaVersionIsRefused) {
  // The other fields are filled in, so the version is what gets refused. Even Skip fails, although
  // it would only record a decision.
  write_file(workspace_.manifest_path(), "schema_version = 2\nvault_path = \"/v\"\ncreated_at = 1\nlast_mounted_at = 1\n");
  auto summary = import::import_tier0(vault_, workspace_, ImportAnswer::Skip, 600);
  ASSERT_FALSE(summary);
  EXPECT_EQ(summary.error().variant_name(), "SchemaMismatch");
}

TEST_F(ObsidianImportTest, EmptyKeyIsSkippedWithWarning) {
  // The key of graph:open is blank once trimmed, so that binding is dropped with a warning and the
  // import goes on. For editor:save, the plain "S" gives way to Ctrl with "s", which becomes
  // "Ctrl-s".
  write_file(vault_ / ".obsidian" / "hotkeys.json",
             R"({"graph:open": [{"modifiers": ["Mod"], "key": "  "}], "editor:save": [{"key": "S"}],
                 "editor:save": [{"modifiers": ["Ctrl"], "key": "s"}]})");
  vault_files_test::LogCapture log;
  auto summary = import::import_tier0(vault_, workspace_, ImportAnswer::Import, 700);
  ASSERT_TRUE(summary);
  // A command id given twice counts with its later value.
  EXPECT_EQ(summary->hotkeys, (std::vector<hotkeys::ImportedHotkey>{{"save", "Ctrl-s"}}));
  EXPECT_NE(log.text().find("unsupported obsidian hotkey binding command=graph:open"), std::string::npos);
}

TEST(ObsidianAppearanceTest, ThemeAndAccentRules) {
  // Names are trimmed and compared without regard to case. Besides the names with a fixed meaning,
  // a name containing "light" or "dark" gives that mode, "lightdark" counts as light, and the rest
  // fall back to "auto".
  const std::pair<const char*, const char*> themes[] = {
      {"obsidian", "dark"}, {"moonstone", "light"}, {" System ", "auto"}, {"my-light-theme", "light"},
      {"DarkSide", "dark"}, {"lightdark", "light"}, {"", "auto"},       {"solarized", "auto"},
  };
  for (const auto& [theme, mode] : themes) EXPECT_EQ(import::theme_mode_from(theme), mode) << theme;

  // Values are trimmed, lowercased and given a leading "#" if it is missing. After a "#" the
  // length matters but the digits are not checked: "#xyz" passes, while the five digits of
  // "#A1B2C" do not.
  const std::pair<const char*, std::optional<std::string>> accents[] = {
      {"#A1B2C3", "#a1b2c3"}, {"A1B2C3", "#a1b2c3"}, {"#ABC", "#abc"}, {"#xyz", "#xyz"},
      {"#A1B2C", std::nullopt}, {"red", std::nullopt}, {"", std::nullopt}, {" a1b2c3 ", "#a1b2c3"},
  };
  for (const auto& [accent, expected] : accents) EXPECT_EQ(import::accent_from(accent), expected) << accent;

  // These sizes parse without error and are dropped only in the conversion. A null is fine here,
  // whereas a null theme makes the import fail.
  for (const char* size : {"0", "-3", "null"}) {
    auto json = import::parse_appearance_json(std::string(R"({"baseFontSize": )") + size + "}");
    ASSERT_TRUE(json) << size;
    EXPECT_EQ(import::convert_appearance(*json, {}).base_font_size, std::nullopt) << size;
  }
}

TEST(ObsidianHotkeyTest, KeyAndModifierRules) {
  // Single characters are lowercased and known names get their fixed spelling from any letter
  // case. Other names are just lowercased, which is why "Home" becomes "home" and "fx1" is not
  // taken for a function key.
  const std::pair<const char*, const char*> keys[] = {
      {"F", "f"},           {"é", "é"},         {"up", "ArrowUp"},       {"ArrowDown", "ArrowDown"},
      {"Return", "Enter"},  {"esc", "Escape"},   {"TAB", "Tab"},          {"space", "Space"},
      {"Delete", "Delete"}, {"backspace", "Backspace"}, {"f5", "F5"},   {"F12", "F12"},
      {"fx1", "fx1"},       {"Home", "home"},    {"  ", ""},
  };
  for (const auto& [key, converted] : keys) EXPECT_EQ(hotkeys::convert_key(key), converted) << key;

  // Modifiers come out as Alt, Ctrl, Mod, Shift whatever their order in the input. Meta and Cmd
  // both mean Mod and appear once, and an unknown one such as Fn is dropped while the key stays.
  EXPECT_EQ(hotkeys::convert_binding({"Shift", "Mod"}, "F"), "Mod-Shift-f");
  EXPECT_EQ(hotkeys::convert_binding({"Meta", "Cmd"}, "P"), "Mod-p");
  EXPECT_EQ(hotkeys::convert_binding({"Fn"}, "ArrowLeft"), "ArrowLeft");
  EXPECT_EQ(hotkeys::convert_binding({"shift", "option", "ctrl", "cmd"}, "k"), "Alt-Ctrl-Mod-Shift-k");
  EXPECT_EQ(hotkeys::convert_binding({"Mod"}, ""), std::nullopt);
}

class ObsidianThemesTest : public vantorel_testing::TempHomeTest {};

TEST_F(ObsidianThemesTest, ListedByteOrderedWithoutExtension) {
  const fs::path ws = temp_home_.make_dir("ws");
  // There is no themes folder yet, which counts as an empty list. The fallback holding "x" makes
  // an error result fail the comparison instead of passing as empty.
  EXPECT_EQ(import::list_workspace_themes(ws).value_or(std::vector<std::string>{"x"}), std::vector<std::string>{});
  for (const char* name : {"alpha.css", "Zeta.CSS", "notes.txt", ".css", "a.b.css"}) write_file(ws / "themes" / name, "");
  // Entries are judged by name, so a directory ending in .css is listed too. A bare ".css" has no
  // name before the extension and is left out.
  fs::create_directory(ws / "themes" / "folder.css");
  auto themes = import::list_workspace_themes(ws);
  ASSERT_TRUE(themes);
  // Byte order puts capitals first, and "a.b" precedes "alpha" because "." sorts before "l". Only
  // the last extension is removed.
  EXPECT_EQ(*themes, (std::vector<std::string>{"Zeta", "a.b", "alpha", "folder"}));
}

class ObsidianAppConfigTest : public vantorel_testing::TempHomeTest {
 protected:
  fs::path vault_ = temp_home_.make_dir("vault");
};

TEST(ObsidianAppConfigParseTest, AttachmentFolderRules) {
  struct Case {
    const char* value;
    const char* kind;
    std::optional<std::string> path;
  };
  // Root and same_as_note carry no path. Outer slashes are stripped from the others, so
  // "/files/img/" gives "files/img". "//" differs from "/": it is fixed with an empty path, not a
  // missing one.
  const Case cases[] = {
      {"", "root", std::nullopt},           {"/", "root", std::nullopt},
      {" ./ ", "same_as_note", std::nullopt}, {".", "same_as_note", std::nullopt},
      {".///", "same_as_note", std::nullopt}, {"./assets/", "subfolder_of_note", "assets"},
      {"Attachments/", "fixed", "Attachments"}, {"/files/img/", "fixed", "files/img"},
      {"//", "fixed", ""},
  };
  for (const auto& c : cases) {
    // The value is pasted into the JSON unescaped, so a new case with a quote or backslash must
    // already be written as JSON escapes.
    auto config = app_json::parse_app_config(std::string(R"({"attachmentFolderPath": ")") + c.value + "\"}");
    ASSERT_TRUE(config) << c.value;
    EXPECT_EQ(config->attachment_folder_kind, c.kind) << c.value;
    EXPECT_EQ(config->attachment_folder_path, c.path) << c.value;
  }
}

TEST(ObsidianAppConfigParseTest, LinksFiltersAndDefaults) {
  // Nulls give the defaults and unknown fields are ignored. Filters are trimmed and blank ones
  // dropped, but "drafts/" keeps its slash.
  auto config = app_json::parse_app_config(
      R"({"newLinkFormat": " Relative ", "userIgnoreFilters": [" drafts/ ", "", "   "], "useMarkdownLinks": null,
          "attachmentFolderPath": null, "other": {"x": 1}})");
  ASSERT_TRUE(config);
  EXPECT_EQ(config->new_link_format, "relative");
  EXPECT_EQ(config->user_ignore_filters, std::vector<std::string>{"drafts/"});
  EXPECT_FALSE(config->use_markdown_links);
  EXPECT_EQ(config->attachment_folder_kind, "root");

  // An unknown link format is no error and falls back to "shortest".
  EXPECT_EQ(app_json::parse_app_config(R"({"newLinkFormat": "markdown"})")->new_link_format, "shortest");
  EXPECT_EQ(app_json::parse_app_config(R"({"newLinkFormat": "ABSOLUTE", "useMarkdownLinks": true})")->new_link_format,
            "absolute");
  EXPECT_EQ(*app_json::parse_app_config("{}"), app_json::ObsidianAppConfigDto{});
}

TEST_F(ObsidianAppConfigTest, ReadingTheFile) {
  // The result has two layers: the outer one tells whether reading worked, the inner one whether
  // there was a file. A missing file is a success without a value.
  auto none = app_json::read_app_config(vault_);
  ASSERT_TRUE(none);
  EXPECT_EQ(*none, std::nullopt);

  const fs::path file = vault_ / ".obsidian" / "app.json";
  write_file(file, R"({"useMarkdownLinks": true})");
  auto some = app_json::read_app_config(vault_);
  ASSERT_TRUE(some);
  ASSERT_TRUE(*some);
  EXPECT_TRUE((*some)->use_markdown_links);

  for (const char* invalid : {"42", R"({"userIgnoreFilters": "drafts"})", R"({"userIgnoreFilters": [1]})",
                              R"({"useMarkdownLinks": true, "useMarkdownLinks": false})"}) {
    write_file(file, invalid);
    auto read = app_json::read_app_config(vault_);
    ASSERT_FALSE(read) << invalid;
    EXPECT_EQ(read.error().variant_name(), "InvalidVault");
    EXPECT_EQ(read.error().message().rfind("vault path is invalid: app.json: ", 0), 0u) << read.error().message();
  }

  // The byte 0xFF never occurs in UTF-8. Such a file is reported as Io, unlike readable text with
  // wrong content, which is InvalidVault.
  write_file(file, "{\"newLinkFormat\": \"\xFF\"}");
  auto not_utf8 = app_json::read_app_config(vault_);
  ASSERT_FALSE(not_utf8);
  EXPECT_EQ(not_utf8.error().variant_name(), "Io");
}

TEST_F(ObsidianAppConfigTest, TemplatesFolder) {
  const fs::path file = vault_ / ".obsidian" / "templates.json";
  EXPECT_EQ(app_json::read_templates_folder(vault_), std::nullopt);
  // Here a missing file, broken JSON, a wrong type and a repeated field all give no folder, where
  // read_app_config would return an error for bad content. Spaces go first, then outer slashes, so
  // "/" leaves nothing.
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {R"({"folder": " /Templates/ "})", "Templates"},
      {R"({"folder": "Meta/Templates"})", "Meta/Templates"},
      {R"({"folder": "/"})", std::nullopt},
      {R"({"other": 1})", std::nullopt},
      {R"({"folder": 3})", std::nullopt},
      {R"({"folder": "a", "folder": "b"})", std::nullopt},
      {"not json", std::nullopt},
  };
  for (const auto& [content, folder] : cases) {
    write_file(file, content);
    EXPECT_EQ(app_json::read_templates_folder(vault_), folder) << content;
  }
}

TEST(ObsidianIgnoreFilterTest, PrefixAndRegexFilters) {
  // The first filter is a path prefix. The second, enclosed in slashes, is the regular expression
  // ^arch.
  const std::vector<std::string> filters = {"drafts/", "/^arch/"};
  // Leading slashes of the folder are ignored, so "//archive/x" is matched as "archive/x" and
  // meets the ^ anchor.
  for (const char* folder : {"drafts", "drafts/old", "archive", "/drafts", "//archive/x"}) {
    EXPECT_TRUE(app_json::matches_ignore_filters(folder, filters)) << folder;
  }
  // "old/archive2" fails the anchor, "drafts2" shares only part of a path segment, and "Drafts"
  // differs in case. An empty folder matches neither filter.
  for (const char* folder : {"old/archive2", "drafts2", "Drafts", ""}) {
    EXPECT_FALSE(app_json::matches_ignore_filters(folder, filters)) << folder;
  }
  EXPECT_TRUE(app_json::matches_ignore_filters("Attachments/img", {"Attachments"}));
  EXPECT_FALSE(app_json::matches_ignore_filters("Attachments2", {"Attachments"}));
  EXPECT_TRUE(app_json::matches_ignore_filters("a/b/c", {"a/b//"}));  // extra slashes of a prefix filter
  EXPECT_FALSE(app_json::matches_ignore_filters("a/b", {"//a/b//"}));  // a pattern "/a/b/", not a prefix

  // A pattern that does not compile is skipped; "/" alone is no filter at all.
  EXPECT_FALSE(app_json::matches_ignore_filters("x", {"/(unclosed/", "/"}));
  // A pattern that is skipped does not end the search: the filter after it still matches.
  EXPECT_TRUE(app_json::matches_ignore_filters("x", {"/(unclosed/", "x"}));
  // Nested repetition that backtracking engines take exponential time on.
  EXPECT_FALSE(app_json::matches_ignore_filters(std::string(5000, 'a') + "!", {"/^(a+)+$/"}));
}
