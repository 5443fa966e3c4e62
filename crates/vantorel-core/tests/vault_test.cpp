// Tests of the checks before a folder opens as a vault
#include "vantorel_core/vault.hpp"

#include <unistd.h>

#include <gtest/gtest.h>

#include "vantorel_testing/temp_home.hpp"
#include "vault_files_support.hpp"

namespace fs = std::filesystem;
using vantorel_core::vault::has_markdown_file;
using vantorel_core::vault::open_existing;
using vantorel_testing::write_file;

// Covers what open_existing reports about a folder: why it is refused, its canonical root, and
// whether it holds Markdown notes or an .obsidian folder. Each test builds a small tree in a
// temporary home, opens it and checks the result, often changing the tree and opening it again.
// Tests that change permissions or the working directory restore them before asserting, so that a
// failed assertion cannot leave them changed.
class VaultTest : public vantorel_testing::TempHomeTest {
 protected:
  fs::path vault_ = temp_home_.make_dir("vault");
};

TEST_F(VaultTest, InvalidPathsAreReportedWithTheirReason) {
  const std::string gone = (temp_home_.root() / "Gone").native();
  // An empty path gets the same answer as a missing one, and the message ends with the path just
  // as it was given.
  for (const std::string& path : {gone, std::string()}) {
    auto opened = open_existing(path);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().variant_name(), "InvalidVault");
    EXPECT_EQ(opened.error().message(), "vault path is invalid: path does not exist: " + path);
  }

  write_file(vault_ / "file.md", "x");
  fs::create_symlink(vault_ / "file.md", temp_home_.root() / "file-link");
  auto not_dir = open_existing(temp_home_.root() / "file-link");
  ASSERT_FALSE(not_dir);
  // The link is resolved before the directory check, so the message names the target file and not
  // the link.
  EXPECT_EQ(not_dir.error().message(),
            "vault path is invalid: not a directory: " + fs::canonical(vault_ / "file.md").native());
}

TEST_F(VaultTest, RootIsCanonicalForRelativeAndLinkedPaths) {
  const fs::path canonical = fs::canonical(vault_);
  fs::create_directory_symlink(vault_, temp_home_.root() / "link");
  const fs::path cwd = fs::current_path();
  fs::current_path(temp_home_.root());
  auto relative = open_existing("vault/");
  // The working directory belongs to the whole process, so it is put back before an assertion can
  // leave the test.
  fs::current_path(cwd);
  ASSERT_TRUE(relative);
  EXPECT_EQ(relative->root, canonical);
  auto linked = open_existing(temp_home_.root() / "link");
  ASSERT_TRUE(linked);
  EXPECT_EQ(linked->root, canonical);
}

// Only the last extension counts, in any case. A name starting with a dot is refused even when it
// ends in .md.
TEST(MarkdownNameTest, Extensions) {
  for (const char* name : {"notes.markdown", "x.Md", "archive.tar.md", "a.MARKDOWN"}) {
    EXPECT_TRUE(vantorel_core::vault::is_markdown_name(name)) << name;
  }
  for (const char* name : {"md", "notes.mdx", "notes.md.bak", ".md", ".hidden.md", "notes.", ""}) {
    EXPECT_FALSE(vantorel_core::vault::is_markdown_name(name)) << name;
  }
}

TEST_F(VaultTest, MarkdownSearchSkipsDotEntriesAndCountsOnlyFiles) {
  auto info = open_existing(vault_);
  ASSERT_TRUE(info);
  EXPECT_TRUE(info->no_markdown);
  EXPECT_FALSE(info->has_obsidian);

  write_file(vault_ / ".drafts" / "a.md", "x");
  write_file(vault_ / ".hidden.md", "x");
  // A directory does not count as a note, whatever its name ends in.
  fs::create_directories(vault_ / "folder.md" / "empty");
  write_file(vault_ / ".obsidian", "a file, not the settings folder");
  info = open_existing(vault_);
  ASSERT_TRUE(info);
  EXPECT_TRUE(info->no_markdown);
  EXPECT_FALSE(info->has_obsidian);

  fs::remove(vault_ / ".obsidian");
  fs::create_directory(vault_ / ".obsidian");
  // A note two levels down with an upper-case extension is enough to clear no_markdown.
  write_file(vault_ / "Sub" / "Deeper" / "Note.MD", "x");
  info = open_existing(vault_);
  ASSERT_TRUE(info);
  EXPECT_FALSE(info->no_markdown);
  EXPECT_TRUE(info->has_obsidian);
}

// Links back to the root and to a parent would make a plain walk endless, so the search has to
// notice folders it has already visited. A dangling link is passed over and is no error.
TEST_F(VaultTest, LinkCyclesEndAndLinkedFoldersAreWalked) {
  fs::create_directories(vault_ / "a" / "b");
  fs::create_directory_symlink(vault_, vault_ / "a" / "b" / "to-root");
  fs::create_directory_symlink(vault_ / "a", vault_ / "a" / "b" / "to-parent");
  fs::create_directory_symlink(vault_ / "missing", vault_ / "dangling");
  auto found = has_markdown_file(vault_);
  ASSERT_TRUE(found);
  EXPECT_FALSE(*found);

  // A link out of the vault to a folder with a note is followed.
  const fs::path outside = temp_home_.make_dir("outside");
  write_file(outside / "deep" / "note.md", "x");
  fs::create_directory_symlink(outside, vault_ / "a" / "b" / "external");
  found = has_markdown_file(vault_);
  ASSERT_TRUE(found);
  EXPECT_TRUE(*found);
}

TEST_F(VaultTest, ReadOnlyFolderOpensWithWarning) {
  write_file(vault_ / "note.md", "x");
  fs::permissions(vault_, fs::perms(0555));
  vault_files_test::LogCapture log;
  auto info = open_existing(vault_);
  fs::permissions(vault_, fs::perms(0755));
  ASSERT_TRUE(info);
  const std::string text = log.text();
  // LogCapture prints the level before the message, hence the leading "warning".
  EXPECT_NE(text.find("warning vault: vault path is read-only"), std::string::npos) << text;
  EXPECT_EQ(text.find("read-only"), text.rfind("read-only"));  // once per call
}

TEST_F(VaultTest, UnlistableSubfolderIsAnIoError) {
  // Root can list the folder despite its mode, so the expected error would not occur.
  if (vault_files_test::running_as_root()) GTEST_SKIP() << "permissions do not bind root";
  fs::create_directories(vault_ / "locked");
  fs::permissions(vault_ / "locked", fs::perms::none);
  auto info = open_existing(vault_);
  fs::permissions(vault_ / "locked", fs::perms(0755));
  ASSERT_FALSE(info);
  // A folder that cannot be listed fails the opening instead of being passed off as one without
  // notes.
  EXPECT_EQ(info.error().variant_name(), "Io");
  EXPECT_NE(info.error().message().find("Permission denied"), std::string::npos);
}
