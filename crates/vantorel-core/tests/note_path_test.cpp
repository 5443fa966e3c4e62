// Tests of the path chosen for a new note, and of LIKE escaping
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "escape_like.hpp"
#include "vantorel_core/note_path.hpp"
#include "vantorel_testing/temp_home.hpp"

namespace fs = std::filesystem;
using vantorel_core::note_path::resolve_new_note_rel;

namespace {

// A requested name is turned into a vault-relative path for a new note, and the outcome depends on
// which folders exist. Leading segments become the folder part as long as each names an existing
// folder that may be entered; what is left is joined into one file name, cleaned and given the
// ".md" ending. No separator is put between the joined segments, so without a "Projects" folder
// "Projects/2024/Plan" becomes "Projects2024Plan.md". The last test covers a separate helper that
// escapes text for LIKE.
class NewNotePath : public vantorel_testing::TempHomeTest {
 protected:
  void SetUp() override { vault_ = temp_home_.make_dir("vault"); }
  fs::path vault_;
};

}  // namespace

TEST_F(NewNotePath, NamesWithoutExistingFolders) {
  // The steps build on each other: known endings are cut repeatedly in either case
  // ("x.md.markdown" gives "x"), then dots and blanks at the end go ("a. " gives "a"). A name with
  // nothing in it becomes "Untitled", but one made of forbidden characters becomes "_". "con" gets
  // an underscore because Windows reserves it as a device name.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "Untitled.md"},
      {" \t\xE2\x80\x83 ", "Untitled.md"},  // includes U+2003 EM SPACE
      {"///", "Untitled.md"},
      {"\\\\", "Untitled.md"},
      {"My: Note?", "My Note.md"},
      {"Plan.MD", "Plan.md"},
      {"x.md.markdown", "x.md"},
      {"x.MarkDown.md", "x.md"},
      {".md", "Untitled.md"},
      {"a. .md", "a.md"},
      {"???", "_.md"},
      {"con", "con_.md"},
      {"Daily\\2024-01-01", "Daily2024-01-01.md"},
      {"../x", "..x.md"},
      {" Note. ", "Note.md"},
      {"Projects/2024/Plan", "Projects2024Plan.md"},
      {"caf\x65\xCC\x81", "caf\xC3\xA9.md"},
      {"tab\there", "tabhere.md"},
  };
  for (const auto& [requested, expected] : cases) {
    EXPECT_EQ(resolve_new_note_rel(vault_, requested), expected) << "requested: " << requested;
  }
}

TEST_F(NewNotePath, ExistingFoldersBecomeTheFolderPart) {
  fs::create_directories(vault_ / "Daily");
  fs::create_directories(vault_ / "Projects");
  // A regular file, so that a segment can exist on disk without being a folder.
  vantorel_testing::write_file(vault_ / "file.md", "not a folder");

  // A backslash separates segments just like a slash.
  EXPECT_EQ(resolve_new_note_rel(vault_, "Daily\\2024-01-01"), "Daily/2024-01-01.md");
  // The slashes at both ends add no empty segments.
  EXPECT_EQ(resolve_new_note_rel(vault_, "/Daily/Plan/"), "Daily/Plan.md");
  // "2024" does not exist, so the folder part ends at "Projects" and the remaining "2024" and
  // "Plan" are joined.
  EXPECT_EQ(resolve_new_note_rel(vault_, "Projects/2024/Plan"), "Projects/2024Plan.md");
  // The last segment is always the name, even when a folder of that name exists.
  EXPECT_EQ(resolve_new_note_rel(vault_, "Daily"), "Daily.md");
  // "file.md" is no folder, so it is joined with "x". Its ".md" now lies inside the name and is
  // not cut as an ending.
  EXPECT_EQ(resolve_new_note_rel(vault_, "file.md/x"), "file.mdx.md");
  // "." is not entered as a folder; it stops the folder part and stays in the name as a leading
  // dot.
  EXPECT_EQ(resolve_new_note_rel(vault_, "Daily/./x"), "Daily/.x.md");
}

TEST_F(NewNotePath, DotFoldersAreNotEntered) {
  // These folders exist, so it is the leading dot, not their absence, that keeps them out of the
  // folder part.
  for (const char* dot : {".obsidian", ".trash", ".vantorel"}) fs::create_directories(vault_ / dot);
  EXPECT_EQ(resolve_new_note_rel(vault_, ".trash/Note"), ".trashNote.md");
  EXPECT_EQ(resolve_new_note_rel(vault_, ".obsidian/x"), ".obsidianx.md");
  // A link inside the vault that leads into a dot-folder is not followed either.
  fs::create_directory_symlink(vault_ / ".trash", vault_ / "Bin");
  EXPECT_EQ(resolve_new_note_rel(vault_, "Bin/Note"), "BinNote.md");
}

TEST_F(NewNotePath, SymlinksAreFollowedOnlyInsideTheVault) {
  const fs::path outside = temp_home_.make_dir("outside");
  fs::create_directories(vault_ / "Real" / "Sub");
  fs::create_directory_symlink(outside, vault_ / "Escape");
  fs::create_directory_symlink(vault_ / "Real", vault_ / "Alias");
  // The target does not exist, so the link leads to no folder and its name is joined like that of
  // a missing one.
  fs::create_directory_symlink(vault_ / "missing", vault_ / "Dangling");

  EXPECT_EQ(resolve_new_note_rel(vault_, "Escape/Note"), "EscapeNote.md");
  // The result keeps the link's name "Alias" instead of the "Real" it leads to.
  EXPECT_EQ(resolve_new_note_rel(vault_, "Alias/Sub/Note"), "Alias/Sub/Note.md");
  EXPECT_EQ(resolve_new_note_rel(vault_, "Dangling/Note"), "DanglingNote.md");
}

TEST_F(NewNotePath, DecomposedFolderOnDiskIsFoundFromComposedRequest) {
  const std::string decomposed = "Caf\x65\xCC\x81";  // "Café" in NFD, as another tool may create it
  fs::create_directories(vault_ / decomposed);
  // The folder part comes back composed, although the folder on disk is decomposed. The caller
  // therefore cannot take the result as the exact spelling on disk.
  EXPECT_EQ(resolve_new_note_rel(vault_, "Caf\xC3\xA9/Menu"), "Caf\xC3\xA9/Menu.md");
  EXPECT_EQ(resolve_new_note_rel(vault_, decomposed + "/Menu"), "Caf\xC3\xA9/Menu.md");
}

TEST(EscapeLike, Table) {
  // The backslash is escaped along with "%" and "_", since it is the escape character itself: the
  // seven characters of the first input become ten. Other bytes pass unchanged.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"50%_a\\b", "50\\%\\_a\\\\b"},
      {"plain/text é", "plain/text é"},
      {"", ""},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(vantorel_core::escape_like(input), expected);
}
