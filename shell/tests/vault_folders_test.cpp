// The folder tree through the dispatcher, on a real vault folder.
#include <gtest/gtest.h>

#include <filesystem>

#include <unistd.h>

#include "search_fixture.hpp"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;
using Paths = std::vector<std::string>;
using vantorel_testing::write_file;

class VaultFoldersTest : public vantorel_testing::SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    if (HasFatalFailure()) return;
    open_session();
  }

  void touch(const std::string& rel) const { write_file(vault_ / rel, "x"); }
  void mkdir(const std::string& rel) const { fs::create_directories(vault_ / rel); }
  void app_json(const json& settings) const { write_file(vault_ / ".obsidian" / "app.json", settings.dump()); }

  Paths folders() {
    const json answer = call("vault_folders");
    return answer.is_array() ? answer.get<Paths>() : Paths{};
  }
};

TEST_F(VaultFoldersTest, ListsFoldersThatHoldNotesOrNothing) {
  touch("root.md");
  touch("root.png");              // files in the vault folder mark nothing
  touch("images/cat.png");        // attachments only: absent
  mkdir("empty");                 // nothing at all: present
  touch("mac/.DS_Store");         // a name without extension is not a note
  touch("notes/sub/deep/a.md");   // marks every ancestor
  touch("notes/sub/deep/b.PNG");
  touch("notes/pics/x.jpg");      // attachment-only folder inside a note folder
  touch("Mixed/N.MarkDown");      // extensions compare without letter case
  touch(".obsidian/snippets/s.md");
  touch(".trash/t.md");
  touch("notes/.hidden/h.md");
  touch("dotted.folder/n.md");    // a dot inside a folder name is no extension
  mkdir("empty/inner");
  // Links are not followed: neither a linked folder of notes nor a linked note counts.
  touch("elsewhere/target.md");
  const fs::path outside = temp_home_.make_dir("outside");
  write_file(outside / "o.md", "x");
  fs::create_directory_symlink(outside, vault_ / "linked");
  mkdir("only-link");
  fs::create_symlink(vault_ / "root.md", vault_ / "only-link" / "l.md");
  touch("with-link/pic.gif");
  fs::create_symlink(vault_ / "root.md", vault_ / "with-link" / "l.md");

  EXPECT_EQ(folders(), (Paths{"Mixed", "dotted.folder", "elsewhere", "empty", "empty/inner", "notes", "notes/sub",
                              "notes/sub/deep", "only-link"}));
}

TEST_F(VaultFoldersTest, FolderNamesComeOutComposed) {
  touch("Cafe\xCC\x81/n.md");
  EXPECT_EQ(folders(), Paths{"Caf\xC3\xA9"});
}

TEST_F(VaultFoldersTest, ObsidianFiltersDropFolders) {
  for (const char* folder : {"archive", "archive/2020", "archive-old", "tmp", "tmpfiles", "tmp/x", "work", "assets",
                             "assets/img", "notes/assets", "Archive"}) {
    mkdir(folder);
  }
  const Paths all{"Archive", "archive", "archive-old", "archive/2020", "assets", "assets/img", "notes",
                  "notes/assets", "tmp", "tmp/x", "tmpfiles", "work"};
  ASSERT_EQ(folders(), all);

  const struct {
    json settings;
    Paths expected;
  } cases[] = {
      {{{"userIgnoreFilters", {"archive"}}},
       {"Archive", "archive-old", "assets", "assets/img", "notes", "notes/assets", "tmp", "tmp/x", "tmpfiles", "work"}},
      {{{"userIgnoreFilters", {" archive/ ", ""}}},
       {"Archive", "archive-old", "assets", "assets/img", "notes", "notes/assets", "tmp", "tmp/x", "tmpfiles", "work"}},
      {{{"userIgnoreFilters", {"/^tmp/"}}},
       {"Archive", "archive", "archive-old", "archive/2020", "assets", "assets/img", "notes", "notes/assets", "work"}},
      {{{"userIgnoreFilters", {"/[Aa]rchive$/", "notes/assets"}}},
       {"archive-old", "archive/2020", "assets", "assets/img", "notes", "tmp", "tmp/x", "tmpfiles", "work"}},
      {{{"userIgnoreFilters", {"/tmp"}}}, all},         // a leading slash alone makes no pattern
      {{{"userIgnoreFilters", {"/(unclosed/"}}}, all},  // a pattern that does not compile matches nothing
      {{{"userIgnoreFilters", {"/"}}}, all},
      {{{"userIgnoreFilters", {"//"}}}, {}},            // the empty pattern matches every folder
      {{{"attachmentFolderPath", "assets"}},
       {"Archive", "archive", "archive-old", "archive/2020", "notes", "notes/assets", "tmp", "tmp/x", "tmpfiles",
        "work"}},
      {{{"attachmentFolderPath", "/assets/"}, {"userIgnoreFilters", {"work"}}},
       {"Archive", "archive", "archive-old", "archive/2020", "notes", "notes/assets", "tmp", "tmp/x", "tmpfiles"}},
      {{{"attachmentFolderPath", "./assets"}}, all},  // beside each note: no fixed folder
      {{{"attachmentFolderPath", "./"}}, all},
  };
  for (const auto& c : cases) {
    app_json(c.settings);
    EXPECT_EQ(folders(), c.expected) << c.settings.dump();
  }

  // A settings file that cannot be read as settings filters nothing.
  write_file(vault_ / ".obsidian" / "app.json", "{ not json");
  EXPECT_EQ(folders(), all);
  write_file(vault_ / ".obsidian" / "app.json", R"({"userIgnoreFilters": "archive"})");
  EXPECT_EQ(folders(), all);
}

TEST_F(VaultFoldersTest, AnUnreadableFolderIsStillListed) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  touch("locked/a.md");
  touch("open/b.md");
  fs::permissions(vault_ / "locked", fs::perms::none);
  const Paths listed = folders();
  fs::permissions(vault_ / "locked", fs::perms::owner_all);
  EXPECT_EQ(listed, (Paths{"locked", "open"}));
}

}  // namespace
