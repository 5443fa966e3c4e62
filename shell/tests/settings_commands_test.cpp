// Tests of the desktop's settings commands: threshold, embedding status, recent vaults
#include <gtest/gtest.h>

#include "search_fixture.hpp"
#include "vantorel_core/recent.hpp"
#include "vantorel_core/workspace.hpp"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;
using vantorel_testing::read_file;
using vantorel_testing::write_file;

class SettingsCommandsTest : public vantorel_testing::SessionTest {};

TEST_F(SettingsCommandsTest, ThresholdAndEmbeddingStatusWithoutAVault) {
  // Reading works without a vault and gives defaults, while storing a threshold needs a database
  // and fails.
  EXPECT_FLOAT_EQ(call("semantic_threshold").get<float>(), 0.35f);
  EXPECT_EQ(call("embed_status").dump(), R"({"pending":0,"active":0})");
  EXPECT_EQ(call("set_semantic_threshold", R"({"value":0.5})", false)["kind"], "NoVault");
}

TEST_F(SettingsCommandsTest, ThresholdIsClampedAndStoredAsShortestText) {
  open_session();
  // Each case holds the value given, the number answered and the text stored. 1.5 is clamped to 1
  // and -0.2 to 0. A float 0.3 widened to double would print as 0.30000001192..., so the text must
  // be the shortest that reads back as the same float.
  const std::vector<std::tuple<double, float, std::string>> cases{
      {1.5, 1.0f, "1"}, {-0.2, 0.0f, "0"}, {0.3, 0.3f, "0.3"}, {0.35, 0.35f, "0.35"}};
  for (const auto& [given, stored, text] : cases) {
    const json answer = call("set_semantic_threshold", json{{"value", given}}.dump());
    EXPECT_FLOAT_EQ(answer.get<float>(), stored) << given;
    EXPECT_EQ(scalar("SELECT value FROM app_meta WHERE key = 'semantic_threshold'"), text) << given;
    EXPECT_FLOAT_EQ(call("semantic_threshold").get<float>(), stored) << given;
  }
  // A stored value out of range is not clamped on reading: 1.5 gives the default 0.35 and not 1,
  // the same as text that is no number.
  set_threshold("1.5");
  EXPECT_FLOAT_EQ(call("semantic_threshold").get<float>(), 0.35f);
  set_threshold("abc");
  EXPECT_FLOAT_EQ(call("semantic_threshold").get<float>(), 0.35f);
}

TEST_F(SettingsCommandsTest, EmbeddingStatusCountsPendingAndActiveOnly) {
  add_note("n", "n.md");
  add_vector_chunk("n", 0, {1.0f}, "one");
  add_vector_chunk("n", 1, {1.0f}, "two");
  // These rows belong to no chunk, and the three pending ones are still counted. The failed one
  // appears in neither number.
  run("INSERT INTO chunk_embeddings (content_hash, text, model_version, status, updated_at) VALUES "
      "('p1', 't', 'test', 'pending', 0), ('p2', 't', 'test', 'pending', 0), ('p3', 't', 'test', 'pending', 0), "
      "('f1', 't', 'test', 'failed', 0)");
  open_session();
  EXPECT_EQ(call("embed_status").dump(), R"({"pending":3,"active":2})");
}

TEST_F(SettingsCommandsTest, RecentVaultsInStoredOrder) {
  EXPECT_EQ(call("vault_recent").dump(), "[]");
  // Neither path is created by this test, so the list is shown as saved, without dropping vaults
  // that are gone. No session is needed for it.
  vantorel_core::recent::RecentList list{{"/gone/vault", "/b"}, std::string("/b")};
  ASSERT_TRUE(vantorel_core::recent::save(list));
  EXPECT_EQ(call("vault_recent").dump(), R"([{"path":"/gone/vault"},{"path":"/b"}])");
}

class ObsidianCommandsTest : public vantorel_testing::SessionTest {
 protected:
  // The manifest is written up front, because the import decision is recorded in it and read back
  // from there.
  void SetUp() override {
    SessionTest::SetUp();
    if (HasFatalFailure()) return;
    auto ws = vantorel_core::workspace::Workspace::resolve(vault_);
    ASSERT_TRUE(ws);
    ASSERT_TRUE(ws->write_manifest(0));
  }
  fs::path themes() const { return workspace_dir_ / "themes"; }
};

TEST_F(ObsidianCommandsTest, StrategyIsCheckedBeforeTheVault) {
  // The name must match exactly, so capitals and a leading space are refused. No vault is open, so
  // getting InvalidArg shows that the argument is checked first; the valid "never" below gets as
  // far as NoVault.
  for (const char* strategy : {"Import", " import", "Never"}) {
    const json error = call("obsidian_import", json{{"strategy", strategy}}.dump(), false);
    EXPECT_EQ(error.dump(), json({{"kind", "InvalidArg"}, {"message", std::string("unknown strategy: ") + strategy},
                                  {"retriable", false}})
                                .dump());
  }
  EXPECT_EQ(call("obsidian_import", R"({"strategy":"never"})", false)["kind"], "NoVault");
  EXPECT_EQ(call("obsidian_settings", "{}", false)["kind"], "NoVault");
}

TEST_F(ObsidianCommandsTest, OfferIsWithdrawnOnceADecisionIsRecorded) {
  fs::create_directories(vault_ / ".obsidian");
  // The session is told that the vault has Obsidian settings, which the offer depends on along
  // with no decision being recorded yet.
  open_session(true);
  const json before = call("obsidian_settings");
  EXPECT_EQ(before.dump(),
            R"({"obsidian_import":null,"should_offer":true,"appearance":null,"hotkeys":[],"themes":[]})");
  // The answer is the updated settings, so the caller need not ask again. The manifest is then
  // read from disk to show that the decision was stored and not just returned.
  const json after = call("obsidian_import", R"({"strategy":"never"})");
  EXPECT_EQ(after["should_offer"], false);
  EXPECT_EQ(after["obsidian_import"], "never");
  const auto manifest = vantorel_core::workspace::Workspace{workspace_dir_, vault_}.read_manifest();
  ASSERT_TRUE(manifest);
  EXPECT_EQ(manifest->obsidian_import, "never");
  EXPECT_EQ(call("obsidian_settings")["should_offer"], false);
}

TEST_F(ObsidianCommandsTest, ImportBringsThemesAndHotkeysAndCssThemeIsStoredAsGiven) {
  write_file(vault_ / ".obsidian/themes/Night.CSS", "body { color: #111; }");
  write_file(vault_ / ".obsidian/hotkeys.json", R"({"editor:save":[{"modifiers":["Mod"],"key":"S"}]})");
  open_session(true);
  const json imported = call("obsidian_import", R"({"strategy":"imported"})");
  EXPECT_EQ(imported["obsidian_import"], "imported");
  // The listed name drops the extension whatever its case, but keeps the case of the name itself.
  EXPECT_EQ(imported["themes"], json::array({"Night"}));
  // The command loses its "editor:" prefix, and the modifier and key are joined with a dash, the
  // letter in lower case.
  EXPECT_EQ(imported["hotkeys"].dump(), R"([{"action":"save","key":"Mod-s"}])");

  // The listed name is served although its extension is in capitals.
  EXPECT_EQ(call("obsidian_theme_css", R"({"name":"Night"})"), "body { color: #111; }");
  // A name has to equal a listed one, case included, so "night" is not found. "../themes/Night"
  // leads back into the themes folder when read as a path, yet it is refused like any unknown
  // name.
  for (const char* name : {"night", "../themes/Night", "/", ".", "..", "Nothing"}) {
    const json error = call("obsidian_theme_css", json{{"name", name}}.dump(), false);
    EXPECT_EQ(error["kind"], "NotFound") << name;
    EXPECT_EQ(error["message"], std::string("theme not found: ") + name);
  }

  // Spaces around a real name are kept, but a name made only of spaces clears the theme just as
  // null does.
  EXPECT_EQ(call("obsidian_set_css_theme", R"({"cssTheme":" Night "})")["appearance"]["css_theme"], " Night ");
  EXPECT_TRUE(call("obsidian_set_css_theme", R"({"cssTheme":"   "})")["appearance"]["css_theme"].is_null());
  EXPECT_TRUE(call("obsidian_set_css_theme", R"({"cssTheme":null})")["appearance"]["css_theme"].is_null());
}

TEST_F(ObsidianCommandsTest, BrokenHotkeysFileFailsTheSettings) {
  open_session();
  // An empty file is not valid JSON and fails the whole command, whereas with no hotkeys imported
  // the settings simply list none.
  write_file(workspace_dir_ / "obsidian_hotkeys.json", "");
  const json error = call("obsidian_settings", "{}", false);
  EXPECT_EQ(error["kind"], "ObsidianHotkeys");
  EXPECT_TRUE(error["message"].get<std::string>().starts_with("json error: ")) << error;
}

TEST_F(ObsidianCommandsTest, AppConfigFallsBackToDefaults) {
  open_session();
  const std::string defaults =
      R"({"attachment_folder_kind":"root","attachment_folder_path":"","user_ignore_filters":[],)"
      R"("new_link_format":"shortest","use_markdown_links":false})";
  EXPECT_EQ(call("vault_obsidian_config").dump(), defaults);
  // A file that cannot be parsed gives the same defaults as a missing one. The session is already
  // open, so the file is read again at each call.
  write_file(vault_ / ".obsidian/app.json", "{not json");
  EXPECT_EQ(call("vault_obsidian_config").dump(), defaults);
  // The leading "./" makes the folder relative to each note, giving the kind "subfolder_of_note"
  // and the path "assets". The filter " tmp/ " is trimmed, and the key for Markdown links is
  // absent, so it keeps its default of false.
  write_file(vault_ / ".obsidian/app.json",
             R"({"attachmentFolderPath":"./assets","newLinkFormat":"relative","userIgnoreFilters":[" tmp/ "]})");
  EXPECT_EQ(call("vault_obsidian_config").dump(),
            R"({"attachment_folder_kind":"subfolder_of_note","attachment_folder_path":"assets",)"
            R"("user_ignore_filters":["tmp/"],"new_link_format":"relative","use_markdown_links":false})");
}

}  // namespace
