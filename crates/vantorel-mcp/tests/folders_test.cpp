// The folder tools on a real vault and index: creating, deleting into the trash and
// moving folders with their notes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "write_path_fixture.hpp"

namespace vantorel_mcp::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::StartsWith;

// Runs create_folder, delete_folder and rename_folder against a vault on disk and compares each
// answer with what is left in the files and in the index. A test writes its files, calls scan() so
// that the index knows them, and reads note ids before the folder goes or moves. Locks are added
// afterwards, so a refusal can be told apart from a missing folder. Sibling folders with similar
// names serve as controls: their files and ids have to survive the call. in_trash() finds trash
// entries whose full name a test can't predict.
class FoldersTest : public WriteToolsTest {
 protected:
  // Entries directly in the trash folder whose name starts with the prefix.
  std::vector<fs::path> in_trash(const std::string& prefix) const {
    std::vector<fs::path> out;
    // directory_iterator throws on a missing directory, so a vault without a trash folder yields
    // an empty list here.
    if (!fs::exists(vault_ / ".trash")) return out;
    for (const auto& entry : fs::directory_iterator(vault_ / ".trash")) {
      if (entry.path().filename().string().starts_with(prefix)) out.push_back(entry.path());
    }
    return out;
  }
};

TEST_F(FoldersTest, CreateMakesMissingParentsAndRespectsLocks) {
  EXPECT_EQ(answer("create_folder", args({{"path", "a/b/c"}})), Json::parse(R"({"ok":true,"path":"a/b/c"})"));
  EXPECT_TRUE(fs::is_directory(vault_ / "a/b/c"));
  // The folder exists by now and the path has slashes at both ends; neither may turn the call into
  // an error.
  EXPECT_TRUE(call("create_folder", args({{"path", "/a/b/"}}))) << "an existing folder is fine";

  write("file", "x");
  // A regular file stands where a parent folder is needed. The failure comes from the file system,
  // so it is an internal error, and only the start of the message is compared because the system's
  // wording follows it.
  auto blocked = failure("create_folder", args({{"path", "file/sub"}}));
  EXPECT_EQ(blocked.code, error_code::kInternalError);
  EXPECT_THAT(blocked.message, StartsWith("mkdir file/sub: "));

  lock_folder("a");
  // A lock on "a" covers paths below it that don't exist yet, so nothing may be created there.
  EXPECT_THAT(failure("create_folder", args({{"path", "a/new"}})).message,
              StartsWith("locked: 'a/new' is under a locked folder"));
  EXPECT_FALSE(fs::exists(vault_ / "a/new"));
  EXPECT_EQ(failure("create_folder", args({{"path", ".hidden"}})).code, error_code::kInvalidParams);
}

TEST_F(FoldersTest, DeleteTrashesTheNotesAndKeepsEverythingElseRecoverable) {
  write("docs/a.md", "# A\n");
  write("docs/sub/b.md", "# B\n");
  write("docs/img.png", "PNG bytes");
  // Two controls: "docsextra" begins with the same letters as "docs", and "Docs" differs in case
  // alone. The test needs a case-sensitive file system, since otherwise "Docs" and "docs" are one
  // directory.
  write("docsextra/keep.md", "keep\n");
  write("Docs/other.md", "other case\n");
  scan();
  // The ids have to be read before the delete, because the trashed files are looked up below as
  // .trash/<id>.md.
  const std::string a = note_id("docs/a.md");
  const std::string b = note_id("docs/sub/b.md");

  EXPECT_EQ(answer("delete_folder", args({{"path", "docs/"}})),
            Json::parse(R"({"ok":true,"path":"docs","deleted_notes":2})"));
  EXPECT_FALSE(fs::exists(vault_ / "docs"));
  EXPECT_EQ(read(".trash/" + a + ".md"), "# A\n");
  EXPECT_EQ(read(".trash/" + b + ".md"), "# B\n");
  // Deleted notes keep their rows and get a deleted_at time; the rows aren't removed.
  EXPECT_EQ(rows("SELECT COUNT(*) FROM notes WHERE id IN ('" + a + "', '" + b + "') AND deleted_at IS NOT NULL"),
            (std::vector<std::vector<std::string>>{{"2"}}));

  // The picture is not a note the trash can restore: it is kept, not destroyed.
  const auto kept = in_trash("docs-");
  // ASSERT rather than EXPECT, since front() on an empty vector is undefined.
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(vantorel_testing::read_file(kept.front() / "img.png"), "PNG bytes");

  EXPECT_EQ(read("docsextra/keep.md"), "keep\n");
  EXPECT_EQ(read("Docs/other.md"), "other case\n") << "a differently-cased folder is another folder";
  EXPECT_NE(note_id("Docs/other.md"), "");
  EXPECT_NE(note_id("docsextra/keep.md"), "");
}

TEST_F(FoldersTest, DeleteOfAFolderWithoutNotesMakesNoTrash) {
  // No scan is needed: nested empty folders hold no notes and nothing worth keeping, so the delete
  // must not even create .trash.
  fs::create_directories(vault_ / "empty/deeper");
  EXPECT_EQ(answer("delete_folder", args({{"path", "empty"}})),
            Json::parse(R"({"ok":true,"path":"empty","deleted_notes":0})"));
  EXPECT_FALSE(fs::exists(vault_ / "empty"));
  EXPECT_FALSE(fs::exists(vault_ / ".trash"));
}

TEST_F(FoldersTest, DeleteRefusesEmptyMissingAndLockedFolders) {
  // Each of these has nothing left once blanks, slashes and "." are taken away. Joined to the
  // vault, an empty path would name the vault itself, so it has to be refused before any deleting
  // starts.
  for (const char* path : {"/", "   ", "///", "./"}) {
    auto error = failure("delete_folder", args({{"path", path}}));
    EXPECT_EQ(error.code, error_code::kInvalidParams) << path;
    EXPECT_EQ(error.message, "empty folder path") << path;
  }
  write("note.md", "x");
  // A regular file and a path that doesn't exist get the same answer.
  EXPECT_EQ(failure("delete_folder", args({{"path", "note.md"}})).message, "not a folder: note.md");
  EXPECT_EQ(failure("delete_folder", args({{"path", "nowhere"}})).message, "not a folder: nowhere");

  write("docs/private/p.md", "p\n");
  write("docs/open.md", "o\n");
  scan();
  lock_folder("docs/private");
  // The lock sits on a subfolder, not on docs, but deleting docs would take the subfolder along.
  EXPECT_EQ(failure("delete_folder", args({{"path", "docs"}})).message,
            "locked: 'docs' contains a locked folder (not accessible from MCP)");
  // With the folder lock gone, the next refusal can come from the note lock alone.
  exec("DELETE FROM folder_locks");
  lock_note("docs/open.md");
  EXPECT_EQ(failure("delete_folder", args({{"path", "/docs"}})).message,
            "locked: 'docs' contains locked notes (not accessible from MCP)");
  // A refused delete is all or nothing: the unlocked note beside the locked one stays as well.
  EXPECT_TRUE(exists("docs/open.md"));
  EXPECT_TRUE(exists("docs/private/p.md"));
}

TEST_F(FoldersTest, DeleteOfAPrefixFolderLeavesTheLongerOneAlone) {
  write("doc/a.md", "a\n");
  write("docs/b.md", "b\n");
  scan();
  // "doc" is also the start of "docs/b.md". Matching by bare prefix would count 2 notes here
  // instead of 1.
  EXPECT_EQ(answer("delete_folder", args({{"path", "doc"}}))["deleted_notes"], 1);
  EXPECT_EQ(read("docs/b.md"), "b\n");
  EXPECT_NE(note_id("docs/b.md"), "");
}

TEST_F(FoldersTest, RenameMovesTheFolderAndKeepsNoteIds) {
  write("Inbox/x.md", "inbox note x with its own words\n");
  write("Inbox/deep/y.md", "inbox note y with other words\n");
  write("inbox/z.md", "lower-case folder\n");
  scan();
  const std::string x = note_id("Inbox/x.md");
  const std::string y = note_id("Inbox/deep/y.md");

  // No scan follows this write, so the index still holds the old text when the folder moves. The
  // word "outside" occurs in the new text alone, so finding it once below shows that the move read
  // the file again.
  write("Inbox/x.md", "changed outside since the last scan\n");
  // The parent "Archive" doesn't exist yet and is created along the way. The count is 2 because
  // inbox/z.md lies in a different folder.
  EXPECT_EQ(answer("rename_folder", args({{"path", "Inbox"}, {"new_path", "/Archive/2026/"}})),
            Json::parse(R"({"ok":true,"path":"Archive/2026","moved_notes":2})"));
  EXPECT_FALSE(fs::exists(vault_ / "Inbox"));
  EXPECT_EQ(read("Archive/2026/x.md"), "changed outside since the last scan\n");
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM notes_fts WHERE notes_fts MATCH 'outside'"), "1") << "re-indexed";
  // Ids follow the notes to their new paths, and the old path no longer resolves: note_id gives an
  // empty string for it.
  EXPECT_EQ(note_id("Archive/2026/x.md"), x);
  EXPECT_EQ(note_id("Archive/2026/deep/y.md"), y);
  EXPECT_EQ(note_id("Inbox/x.md"), "");
  EXPECT_EQ(read("inbox/z.md"), "lower-case folder\n");
  EXPECT_NE(note_id("inbox/z.md"), "");
}

TEST_F(FoldersTest, RenameRefusesAnExistingDestinationAndMissingSource) {
  write("a/n.md", "n\n");
  write("b/m.md", "m\n");
  scan();
  // An existing destination is an error, not a merge, and both folders keep their contents.
  EXPECT_EQ(failure("rename_folder", args({{"path", "a"}, {"new_path", "b"}})).message, "already exists: b");
  EXPECT_EQ(read("a/n.md"), "n\n");
  EXPECT_EQ(read("b/m.md"), "m\n");
  EXPECT_EQ(failure("rename_folder", args({{"path", "zz"}, {"new_path", "c"}})).message, "not a folder: zz");
  EXPECT_EQ(failure("rename_folder", args({{"path", "a"}, {"new_path", "/"}})).message, "empty folder path");
  lock_folder("a");
  EXPECT_EQ(failure("rename_folder", args({{"path", "a"}, {"new_path", "c"}})).message,
            "locked: 'a' contains a locked folder (not accessible from MCP)");
  // The source "b" is unlocked here, so it's the destination below "a" that causes the refusal.
  EXPECT_THAT(failure("rename_folder", args({{"path", "b"}, {"new_path", "a/b"}})).message,
              StartsWith("locked: 'a/b' is under a locked folder"));
  EXPECT_TRUE(exists("b/m.md"));
}

}  // namespace
}  // namespace vantorel_mcp::testing
