// Folder commands through the dispatcher: create, rename and delete on a real vault and index.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "note_moves_fixture.hpp"

namespace {

namespace fs = std::filesystem;
using vantorel_testing::ipc_error;
using vantorel_testing::read_file;
using vantorel_testing::write_file;
using Paths = std::vector<std::string>;

// Runs the folder commands through the dispatcher and compares their effect in several places: the
// JSON answer, the tree on disk, and the note rows and links in the index. Tests of refusals list
// the tree beforehand and require the same list afterwards, so a command that fails halfway is
// caught. Passing true to disk also lists the trash folder, which matters where notes or leftover
// files are moved there. The shared set of neighbouring folders shows when a command selects more
// than the folder it was given.
class FolderCommandsTest : public vantorel_testing::NoteMovesTest {
 protected:
  // Folders that differ only in letter case or by a longer name must never be selected.
  void neighbours() {
    // The macro returns only from this helper, so callers wrap the call in it once more to stop
    // their test. `A` and `a` are separate folders here, which needs a case-sensitive file system.
    ASSERT_NO_FATAL_FAILURE(notes({{"A/x.md", "x\n"}, {"A/sub/y.md", "y\n"}, {"AB/z.md", "z\n"}, {"a/w.md", "w\n"}}));
  }
};

TEST_F(FolderCommandsTest, RenameMovesTheTreeAndRepointsOnlyItsOwnNotes) {
  ASSERT_NO_FATAL_FAILURE(neighbours());
  // Links to a path that does not exist yet, so the link has no target at first. The rename turns
  // `A/x.md` into exactly this path, and the link must then point to that note.
  write_note("Home.md", "See [[B/C/x]].\n");
  ASSERT_NO_FATAL_FAILURE(scan());
  const std::string x = id_of("A/x.md");
  const std::string y = id_of("A/sub/y.md");
  const std::string z = id_of("AB/z.md");
  const std::string w = id_of("a/w.md");
  ASSERT_EQ(scalar("SELECT target_id FROM links WHERE source_id = '" + id_of("Home.md") + "'"), "NULL");

  // Blanks and the slash around the old path are trimmed, so this names the folder `A`. The parent
  // `B` does not exist yet and has to be made by the command.
  EXPECT_EQ(success("folder_rename", {{"oldPath", " A/ "}, {"newPath", "B/C"}}), nullptr);
  EXPECT_EQ(disk(), (Paths{"AB/", "AB/z.md", "B/", "B/C/", "B/C/sub/", "B/C/sub/y.md", "B/C/x.md", "Home.md", "a/",
                           "a/w.md"}));
  // The ids are the ones read before the rename: the rows keep their identity and get a new path,
  // rather than being dropped and made anew.
  EXPECT_EQ(id_of("B/C/x.md"), x);
  EXPECT_EQ(id_of("B/C/sub/y.md"), y);
  EXPECT_EQ(id_of("AB/z.md"), z);
  EXPECT_EQ(id_of("a/w.md"), w);
  EXPECT_EQ(live_paths(), (Paths{"AB/z.md", "B/C/sub/y.md", "B/C/x.md", "Home.md", "a/w.md"}));
  EXPECT_EQ(scalar("SELECT target_id FROM links WHERE source_id = '" + id_of("Home.md") + "'"), x);
  EXPECT_FALSE(recorded_as_written("B/C/x.md")) << "the watcher reports folder moves";
}

TEST_F(FolderCommandsTest, RenameNeedsARealFolderAndAFreeTarget) {
  ASSERT_NO_FATAL_FAILURE(neighbours());
  write_note("Plan.md", "plan\n");
  // The file makes the target folder non-empty. On POSIX systems a rename onto an empty folder
  // succeeds, so without it the `Full` row would not fail.
  write_note("Full/kept.txt", "kept\n");
  // Points to a real folder inside the vault, so the refusal of `Link` comes from its being a link
  // and not from where it leads.
  fs::create_directory_symlink(vault_ / "A", vault_ / "Link");
  const Paths before = disk();
  const struct {
    std::string from, to;
    std::string kind;
    std::string message_start;
  } cases[] = {
      {"Plan.md", "Moved", "InvalidArg", "not a folder: Plan.md"},
      {"Link", "Moved", "InvalidArg", "not a folder: Link"},
      {".trash", "Moved", "InvalidArg", "path must not name a hidden"},
      {"A", ".hidden/A", "InvalidArg", "path must not name a hidden"},
      {"A", "Full", "Io", "rename: Directory not empty"},
      {"A", "", "InvalidArg", "empty folder path"},
      {" / ", "B", "InvalidArg", "empty folder path"},
  };
  // The cases run one after another on the same tree, so a rename that wrongly succeeded would
  // also upset the comparison after the loop.
  for (const auto& c : cases) {
    const auto answer = failure("folder_rename", {{"oldPath", c.from}, {"newPath", c.to}});
    EXPECT_EQ(answer["kind"], c.kind) << c.from << " → " << c.to << ": " << answer.dump();
    EXPECT_TRUE(answer["message"].get<std::string>().starts_with(c.message_start)) << answer.dump();
  }
  EXPECT_EQ(disk(), before);

  // A live row below the target whose file is gone would refuse a moved note's row.
  add_note("STALE", "Gone/x.md");
  // `A/x.md` would become `Gone/x.md`, the path the stale row already holds. No such folder exists
  // on disk, so the clash can be found only in the index, and it has to be found before files are
  // moved.
  EXPECT_EQ(failure("folder_rename", {{"oldPath", "A"}, {"newPath", "Gone"}}),
            ipc_error("Conflict", "'Gone' already exists"));
  EXPECT_EQ(disk(), before);

  const auto missing = failure("folder_rename", {{"oldPath", "Nowhere"}, {"newPath", "New/Place"}});
  EXPECT_TRUE(missing["message"].get<std::string>().starts_with("rename: No such file")) << missing.dump();
  // The source is missing, and the error of the rename itself is passed on and marked as worth
  // trying again.
  EXPECT_EQ(missing["retriable"], true);
}

// A delete splits the folder: each indexed note goes to the trash under its id, as with a single
// deleted note, while the remaining files move there together with their subfolders.
TEST_F(FolderCommandsTest, DeleteTrashesTheFolderNotesAndKeepsEverythingElseInTheTrash) {
  ASSERT_NO_FATAL_FAILURE(neighbours());
  write_file(vault_ / "a/img.png", "png");
  // Placed one level down to show that the leftover files keep their relative paths in the trash.
  write_file(vault_ / "a/deep/notes.txt", "never indexed");
  const std::string w = id_of("a/w.md");

  EXPECT_EQ(success("folder_delete", {{"relativePath", "a"}}), nullptr);
  // Only the note in `a` has left the list. A selection that ignored case would have taken those
  // under `A` as well.
  EXPECT_EQ(live_paths(), (Paths{"A/sub/y.md", "A/x.md", "AB/z.md"}));
  EXPECT_EQ(disk(), (Paths{"A/", "A/sub/", "A/sub/y.md", "A/x.md", "AB/", "AB/z.md"}));
  EXPECT_EQ(read_file(vault_ / ".trash" / (w + ".md")), "w\n");
  // The rest went into the trash folder as one tree, under a name of its own.
  fs::path kept;
  // Trashed notes are plain files directly in this folder, so a directory found here is the tree
  // of leftover files. `kept` stays empty if there is none, and the check after the loop reports
  // it.
  for (const auto& entry : fs::directory_iterator(vault_ / ".trash")) {
    if (entry.is_directory()) kept = entry.path();
  }
  ASSERT_FALSE(kept.empty());
  // Only the start of the name is fixed; what follows the hyphen makes it distinct and is left
  // open.
  EXPECT_TRUE(kept.filename().string().starts_with("a-")) << kept;
  EXPECT_EQ(read_file(kept / "img.png"), "png");
  EXPECT_EQ(read_file(kept / "deep/notes.txt"), "never indexed");

  // The trashed note comes back on its own, its folder made again.
  EXPECT_EQ(success("note_restore", {{"id", w}}), nullptr);
  EXPECT_EQ(read_file(vault_ / "a/w.md"), "w\n");
}

TEST_F(FolderCommandsTest, DeleteRemovesAnEmptyTreeAndNeverFollowsSymbolicLinks) {
  const fs::path outside = temp_home_.make_dir("outside");
  write_file(outside / "precious.txt", "keep me");
  ASSERT_NO_FATAL_FAILURE(notes({{"Empty/x.md", "x\n"}, {"Linked/y.md", "y\n"}}));
  // These levels hold no files, so nothing is left to keep once the note has been moved out.
  fs::create_directories(vault_ / "Empty/sub/subsub");
  fs::create_directory_symlink(outside, vault_ / "Linked/out");

  EXPECT_EQ(success("folder_delete", {{"relativePath", "Empty"}}), nullptr);
  EXPECT_FALSE(fs::exists(vault_ / "Empty"));
  // The trash holds the note and no leftover tree, so the empty folders were removed and not moved
  // there. The query still finds the row by its old path because a trashed note keeps it.
  EXPECT_EQ(disk(true), (Paths{".trash/", ".trash/" + scalar("SELECT id FROM notes WHERE path = 'Empty/x.md'") + ".md",
                               "Linked/", "Linked/out", "Linked/y.md"}));

  // The link inside the folder must be handled as a link. Following it would reach the file
  // outside the vault, which is read afterwards to prove it was left alone.
  EXPECT_EQ(success("folder_delete", {{"relativePath", "Linked"}}), nullptr);
  EXPECT_FALSE(fs::exists(vault_ / "Linked"));
  EXPECT_EQ(read_file(outside / "precious.txt"), "keep me");

  // The folder itself a symbolic link, leading out of the vault or into it: refused,
  // nothing touched.
  fs::create_directory_symlink(outside, vault_ / "Alias");
  // The two links are refused for different reasons: this one because it leaves the vault, the one
  // below because a link does not count as a folder even when it stays inside.
  EXPECT_EQ(failure("folder_delete", {{"relativePath", "Alias"}}),
            ipc_error("InvalidArg", "path leads outside the vault"));
  write_note("Inner/z.md", "z\n");
  fs::create_directory_symlink(vault_ / "Inner", vault_ / "InnerAlias");
  EXPECT_EQ(failure("folder_delete", {{"relativePath", "InnerAlias"}}),
            ipc_error("InvalidArg", "not a folder: InnerAlias"));
  EXPECT_EQ(read_file(outside / "precious.txt"), "keep me");
  EXPECT_EQ(read_file(vault_ / "Inner/z.md"), "z\n");
}

TEST_F(FolderCommandsTest, DeleteRefusesWhatIsNoFolderOfNotes) {
  ASSERT_NO_FATAL_FAILURE(notes({{"Plan.md", "plan\n"}, {"Keep/n.md", "n\n"}}));
  // Puts a note into the trash first, so the request to delete `.trash` has something it could
  // destroy and the comparison of the full tree would show it.
  ASSERT_EQ(success("note_delete", {{"id", id_of("Keep/n.md")}}), nullptr);
  const Paths before = disk(true);
  const struct {
    std::string folder;
    std::string kind;
    std::string message_start;
  } cases[] = {
      {".trash", "InvalidArg", "path must not name a hidden"},
      {"Keep/.obsidian", "InvalidArg", "path must not name a hidden"},
      {"Plan.md", "InvalidArg", "not a folder: Plan.md"},
      {" // ", "InvalidArg", "empty folder path"},
  };
  // The entry of only blanks and slashes has nothing left after trimming. It must be an error,
  // since an empty path would otherwise stand for the vault itself.
  for (const auto& c : cases) {
    const auto answer = failure("folder_delete", {{"relativePath", c.folder}});
    EXPECT_EQ(answer["kind"], c.kind) << c.folder << ": " << answer.dump();
    EXPECT_TRUE(answer["message"].get<std::string>().starts_with(c.message_start)) << answer.dump();
  }
  EXPECT_EQ(disk(true), before);
  EXPECT_EQ(live_paths(), Paths{"Plan.md"});

  // Nothing there and no note below: nothing to do.
  EXPECT_EQ(success("folder_delete", {{"relativePath", "Nowhere"}}), nullptr);
  EXPECT_EQ(disk(true), before);
}

TEST_F(FolderCommandsTest, CreateMakesTheFolderInsideTheVaultOnly) {
  const fs::path outside = temp_home_.make_dir("outside");
  fs::create_directory_symlink(outside, vault_ / "out");
  // The C++ text holds a single backslash. Blanks and outer slashes are dropped and the backslash
  // counts as a separator, so this creates `New` and `New/Deep` in one call.
  EXPECT_EQ(success("folder_create", {{"relativePath", " /New\\Deep/ "}}), nullptr);
  EXPECT_EQ(success("folder_create", {{"relativePath", "New"}}), nullptr) << "an existing folder is fine";
  EXPECT_EQ(disk(), (Paths{"New/", "New/Deep/", "out"}));

  EXPECT_EQ(failure("folder_create", {{"relativePath", "//"}}), ipc_error("InvalidArg", "empty folder path"));
  // The three names are hidden at the top, reached through a link out of the vault, and hidden
  // below an existing folder, so each part of the path has to be checked and not just the first.
  for (const std::string folder : {".hidden", "out/inner", "New/.git"}) {
    EXPECT_EQ(failure("folder_create", {{"relativePath", folder}})["kind"], "InvalidArg") << folder;
  }
  EXPECT_EQ(disk(), (Paths{"New/", "New/Deep/", "out"}));
  // Listing the vault does not show what lies behind the link, so the link's target is checked
  // separately.
  EXPECT_TRUE(fs::is_empty(outside));
  // One name of 201 characters would still fit the usual limit of 255 bytes on Linux file systems,
  // so this refusal comes from the command's own check and not from the system.
  EXPECT_EQ(failure("folder_create", {{"relativePath", std::string(201, 'f')}})["kind"], "InvalidArg");
}

}  // namespace
