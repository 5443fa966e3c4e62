// Tests of the workspace folder: its id, creation and the manifest's reading and writing
#include "vantorel_core/workspace.hpp"

#include <gtest/gtest.h>

#include "vantorel_testing/temp_home.hpp"

namespace fs = std::filesystem;
using vantorel_core::workspace::AppearanceSettings;
using vantorel_core::workspace::Manifest;
using vantorel_core::workspace::Workspace;
using vantorel_core::workspace::workspace_id;
using vantorel_testing::read_file;
using vantorel_testing::write_file;

// Checks how a vault path maps to a workspace folder and how the manifest in that folder is
// created, updated, refused and parsed. The id is computed from the path text alone, while
// Workspace::resolve makes the path canonical first, so different spellings of one vault share a
// folder. Resolving creates nothing; tests that need a manifest call resolve_and_create() before
// they write or read one. Manifest tests then plant file contents, call write_manifest with a
// chosen time and compare the fields read back.
TEST(WorkspaceIdTest, MatchesReferenceAndAlphabet) {
  EXPECT_EQ(workspace_id("/private/tmp/vault"), "5bbs3z6j8gv8b6twwa44crgccc");
  for (const char* path : {"/", "/home/me/Notes", "/tmp/v\xC3\xA4ult", "relative"}) {
    const std::string id = workspace_id(path);
    // Twenty-five characters carry five bits each and the last one three: 25 * 5 + 3 = 128 bits.
    ASSERT_EQ(id.size(), 26u) << path;
    // The 32 symbols leave out i, l, o and u. With its two low bits zero, the last one can only
    // stand for a multiple of four: 0, 4, 8, c (12), g (16), m (20), r (24) or w (28).
    EXPECT_EQ(id.find_first_not_of("0123456789abcdefghjkmnpqrstvwxyz"), std::string::npos) << id;
    // The last character carries three bits and two zero bits.
    EXPECT_NE(std::string("048cgmrw").find(id.back()), std::string::npos) << id;
  }
}

class WorkspaceTest : public vantorel_testing::TempHomeTest {
 protected:
  fs::path vault_ = temp_home_.make_dir("vault");
  fs::path data_root_ = temp_home_.data_home() / "Vantorel";

  // Resolving only works out the paths, so the folders must be created before a test puts a
  // manifest there.
  Workspace resolve_and_create() {
    auto ws = Workspace::resolve(vault_);
    EXPECT_TRUE(ws);
    EXPECT_TRUE(ws->create_folders());
    EXPECT_TRUE(fs::is_directory(ws->dir / "cache"));
    EXPECT_TRUE(fs::is_directory(ws->dir / "themes"));
    return *ws;
  }
};

TEST_F(WorkspaceTest, ResolveIsSpellingIndependentAndCreatesNothing) {
  const fs::path canonical = fs::canonical(vault_);
  fs::create_directory(vault_ / "sub");
  fs::create_directory_symlink(vault_, temp_home_.root() / "link");
  auto reference = Workspace::resolve(vault_);
  ASSERT_TRUE(reference);
  EXPECT_EQ(reference->vault_root, canonical);
  EXPECT_EQ(reference->dir, data_root_ / "vaults" / workspace_id(canonical.native()));
  // A trailing slash, a detour through "..", a dot and a symbolic link all have to end at the same
  // folder, or one vault would get several workspaces.
  for (const fs::path& spelling : {fs::path(vault_.native() + "/"), vault_ / "sub" / "..", vault_ / ".",
                                   temp_home_.root() / "link"}) {
    auto other = Workspace::resolve(spelling);
    ASSERT_TRUE(other) << spelling;
    EXPECT_EQ(*other, *reference) << spelling;
  }
  EXPECT_FALSE(fs::exists(temp_home_.data_home() / "Vantorel"));

  // A vault that does not exist cannot be resolved, and the failed attempt must not leave a data
  // folder behind either.
  auto missing = Workspace::resolve(temp_home_.root() / "gone");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().variant_name(), "Io");
  EXPECT_FALSE(fs::exists(temp_home_.data_home() / "Vantorel"));
}

// In contrast to resolving a workspace, asking for the platform root does create the folder.
TEST_F(WorkspaceTest, PlatformRootIsCreatedUnderDataHome) {
  auto root = vantorel_core::workspace::platform_root();
  ASSERT_TRUE(root);
  EXPECT_EQ(*root, data_root_);
  EXPECT_TRUE(fs::is_directory(*root));
}

TEST_F(WorkspaceTest, FirstOpeningWritesOnlyRequiredKeys) {
  const Workspace ws = resolve_and_create();
  ASSERT_TRUE(ws.write_manifest(1000));
  const std::string text = read_file(ws.manifest_path());
  EXPECT_EQ(text.find("obsidian_import"), std::string::npos);
  EXPECT_EQ(text.find("[appearance]"), std::string::npos);
  auto manifest = ws.read_manifest();
  ASSERT_TRUE(manifest);
  EXPECT_EQ(manifest->schema_version, 1u);
  EXPECT_EQ(manifest->vault_path, fs::canonical(vault_).native());
  // With no earlier manifest, both times are taken from the argument.
  EXPECT_EQ(manifest->created_at, 1000);
  EXPECT_EQ(manifest->last_mounted_at, 1000);
  // The temporary file beside the manifest must be gone once the write has succeeded.
  EXPECT_FALSE(fs::exists(fs::path(ws.manifest_path().native() + ".tmp")));
}

TEST_F(WorkspaceTest, ReopeningKeepsCreationAndSettings) {
  const Workspace ws = resolve_and_create();
  // The planted manifest names another vault path and has keys the program does not know, at the
  // top level and in the table.
  write_file(ws.manifest_path(),
             "schema_version = 1\nvault_path = \"/old/place\"\ncreated_at = 500\nlast_mounted_at = 600\n"
             "obsidian_import = \"imported\"\nfuture_key = true\n\n[appearance]\ntheme_mode = \"dark\"\n"
             "base_font_size = 16\nextra = 1\n");
  ASSERT_TRUE(ws.write_manifest(2000));
  auto manifest = ws.read_manifest();
  ASSERT_TRUE(manifest);
  // Reopening keeps the creation time and the settings, but sets the mount time to 2000 and the
  // path to where the vault is now.
  EXPECT_EQ(manifest->created_at, 500);
  EXPECT_EQ(manifest->last_mounted_at, 2000);
  EXPECT_EQ(manifest->vault_path, fs::canonical(vault_).native());
  EXPECT_EQ(manifest->obsidian_import, "imported");
  AppearanceSettings expected;
  expected.theme_mode = "dark";
  expected.base_font_size = 16.0;
  EXPECT_EQ(manifest->appearance, expected);
  const std::string text = read_file(ws.manifest_path());
  // The integer 16 is accepted on reading and written back as 16.0, so the value is a TOML float
  // from then on.
  EXPECT_NE(text.find("base_font_size = 16.0\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("future_key"), std::string::npos);
  EXPECT_EQ(text.find("extra"), std::string::npos);
}

// A manifest that cannot be parsed does not stop the vault from opening: write_manifest starts
// afresh, and the creation time becomes the time passed in, 3000. Settings in the old file are not
// carried over.
TEST_F(WorkspaceTest, UnreadableManifestIsReplacedByFreshOne) {
  const Workspace ws = resolve_and_create();
  const std::string broken[] = {
      "schema_version = 1\nvault_path = \"/v\"\nlast_mounted_at = 1\n",                        // created_at missing
      "schema_version = 1\nvault_path = \"/v\"\ncreated_at = \"yesterday\"\nlast_mounted_at = 1\n",  // wrong type
      "schema_version = 1\nvault_path = \n",                                                    // syntax error
      "\xFF\xFE not text",
  };
  for (const auto& text : broken) {
    write_file(ws.manifest_path(), text);
    EXPECT_FALSE(ws.read_manifest()) << text;
    ASSERT_TRUE(ws.write_manifest(3000)) << text;
    auto manifest = ws.read_manifest();
    ASSERT_TRUE(manifest);
    EXPECT_EQ(manifest->created_at, 3000);
    EXPECT_EQ(manifest->last_mounted_at, 3000);
  }
}

// The error kind tells an absent file (Io) from one whose content is unusable (TomlDe).
TEST_F(WorkspaceTest, ReadErrorsByKind) {
  const Workspace ws = resolve_and_create();
  auto missing = ws.read_manifest();
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().variant_name(), "Io");

  // The schema version must fit an unsigned 32-bit number, which rules out -1 and 4294967296.
  // Optional keys may be absent, but when present they need the right type, and times must be
  // integers, so 1.5 fails.
  const std::string invalid[] = {
      "schema_version = -1\nvault_path = \"/v\"\ncreated_at = 1\nlast_mounted_at = 1\n",
      "schema_version = 4294967296\nvault_path = \"/v\"\ncreated_at = 1\nlast_mounted_at = 1\n",
      "schema_version = 1\nvault_path = \"/v\"\ncreated_at = 1\nlast_mounted_at = 1\nappearance = 3\n",
      "schema_version = 1\nvault_path = \"/v\"\ncreated_at = 1\nlast_mounted_at = 1\n[appearance]\n"
      "base_font_size = \"big\"\n",
      "schema_version = 1\nvault_path = \"/v\"\ncreated_at = 1\nlast_mounted_at = 1\nobsidian_import = 1\n",
      "schema_version = 1\nvault_path = \"/v\"\ncreated_at = 1.5\nlast_mounted_at = 1\n",
  };
  for (const auto& text : invalid) {
    write_file(ws.manifest_path(), text);
    auto read = ws.read_manifest();
    ASSERT_FALSE(read) << text;
    EXPECT_EQ(read.error().variant_name(), "TomlDe") << text;
    EXPECT_EQ(read.error().message().rfind("toml parse error: ", 0), 0u);
  }
}

// A manifest of another version is not treated like a broken one: replacing it would destroy data
// that a different version of the program can use. The file must therefore stay byte for byte the
// same.
TEST_F(WorkspaceTest, OtherSchemaVersionIsRefusedAndLeftAlone) {
  const Workspace ws = resolve_and_create();
  const std::string v2 = "schema_version = 2\nvault_path = \"/v\"\ncreated_at = 1\nlast_mounted_at = 1\n";
  write_file(ws.manifest_path(), v2);
  auto opened = ws.write_manifest(5000);
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().variant_name(), "SchemaMismatch");
  EXPECT_EQ(opened.error().message(), "workspace manifest schema mismatch: got 2, expected 1");
  EXPECT_EQ(read_file(ws.manifest_path()), v2);
  // Reading alone accepts version 2; the refusal comes from the writing side.
  EXPECT_TRUE(ws.read_manifest());

  Manifest v3 = ws.fresh_manifest(1);
  v3.schema_version = 3;
  auto written = ws.write_manifest_struct(v3);
  ASSERT_FALSE(written);
  // The error reports 3, the version in the struct handed over, and not the 2 on disk, so the
  // struct itself is checked before anything is written.
  EXPECT_EQ(written.error().got(), 3u);
  EXPECT_EQ(written.error().expected(), 1u);
  EXPECT_EQ(read_file(ws.manifest_path()), v2);
}

TEST(ManifestTextTest, RoundTripsEveryFieldInOrder) {
  Manifest manifest;
  // Quotes, a backslash, a tab and a line feed need escaping in a TOML string, while the last part
  // checks that UTF-8 text survives.
  manifest.vault_path = "/home/me/\"quoted\" \\ back\tslash\nline/Ünïcode";
  manifest.created_at = -5;
  manifest.last_mounted_at = 1'700'000'000'000;
  manifest.obsidian_import = "never";
  manifest.appearance = AppearanceSettings{"light", "#a1b2c3", 14.5, "Minimal"};
  const std::string text = vantorel_core::workspace::render_manifest(manifest);
  EXPECT_LT(text.find("schema_version"), text.find("vault_path"));
  EXPECT_LT(text.find("vault_path"), text.find("created_at"));
  EXPECT_LT(text.find("created_at"), text.find("last_mounted_at"));
  // Top-level keys have to come before the [appearance] header, since TOML assigns a key after it
  // to that table.
  EXPECT_LT(text.find("last_mounted_at"), text.find("obsidian_import"));
  EXPECT_LT(text.find("theme_mode"), text.find("accent_color"));
  EXPECT_LT(text.find("accent_color"), text.find("base_font_size"));
  EXPECT_LT(text.find("base_font_size"), text.find("css_theme"));
  auto parsed = vantorel_core::workspace::parse_manifest(text);
  ASSERT_TRUE(parsed) << parsed.error().message();
  EXPECT_EQ(*parsed, manifest);

  // An appearance table without any set field still round-trips as present.
  manifest.appearance = AppearanceSettings{};
  // An empty table and no table are different values, so the header must be written even when no
  // field is set.
  parsed = vantorel_core::workspace::parse_manifest(vantorel_core::workspace::render_manifest(manifest));
  ASSERT_TRUE(parsed);
  EXPECT_EQ(*parsed, manifest);
}
