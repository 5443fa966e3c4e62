// Note and folder path normalisation, and note renames through the dispatcher.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "note_moves_fixture.hpp"
#include "vantorel_lib/note_moves.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using vantorel_testing::ipc_error;
using vantorel_testing::read_file;

TEST(NormalizePathTest, NotePathsFromThePage) {
  const struct {
    std::string given;
    std::string want;
  } cases[] = {
      {"  Projects/Plan  ", "Projects/Plan.md"},
      {"Plan.markdown", "Plan.markdown"},
      {"Plan.MD", "Plan.MD.md"},
      {"a\\b", "a/b.md"},
      {"", "Untitled.md"},
      {" \t\u3000", "Untitled.md"},
      {"//", "Untitled.md"},
      {"/Notes//Deep/", "Notes/Deep.md"},
      {"Cafe\u0301", "Caf\u00e9.md"},
      {"../../etc/passwd", "_/_/etc/passwd.md"},
  };
  for (const auto& c : cases) EXPECT_EQ(vantorel_lib::commands::normalize_md_path(c.given), c.want) << c.given;
}

TEST(NormalizePathTest, FolderPathsFromThePage) {
  // Slashes and blanks are handled as for notes, but no ending is added and an empty result stays
  // empty instead of becoming "Untitled".
  const struct {
    std::string given;
    std::string want;
  } cases[] = {
      {" /Projects/ ", "Projects"}, {"a\\b\\", "a/b"}, {"//", ""}, {"  ", ""}, {"\\", ""}, {"x//y", "x/y"},
  };
  for (const auto& c : cases) EXPECT_EQ(vantorel_lib::commands::normalize_folder_path(c.given), c.want) << c.given;
}

class NoteRenameTest : public vantorel_testing::NoteMovesTest {};

TEST_F(NoteRenameTest, MovesTheNoteIntoANewFolderKeepingItsIdAndRefusesATakenTarget) {
  ASSERT_NO_FATAL_FAILURE(notes({{"Inbox.md", "# Goals\n\nShip it.\n"}, {"Other.md", "other text\n"}}));
  const std::string id = id_of("Inbox.md");
  const std::string other = id_of("Other.md");
  // A value the clock will not produce, so that a changed updated_at shows without waiting or
  // comparing times.
  exec("UPDATE notes SET updated_at = 1 WHERE id = '" + id + "'");

  EXPECT_EQ(success("note_rename", {{"id", id}, {"newRelativePath", "  Projects/Plan  "}}), "Projects/Plan.md");
  EXPECT_EQ(disk(), (std::vector<std::string>{"Other.md", "Projects/", "Projects/Plan.md"}));
  EXPECT_EQ(id_of("Projects/Plan.md"), id);
  // The heading still says Goals; after a rename the title follows the file name.
  EXPECT_EQ(column("title", id), "Plan");
  EXPECT_NE(column("updated_at", id), "1");
  // Embeddings hang on the content hash, which a move leaves alone, so their stored title has to
  // be brought up to date separately.
  EXPECT_EQ(scalar("SELECT DISTINCT e.title FROM chunks c JOIN chunk_embeddings e ON e.content_hash = c.content_hash "
                   "WHERE c.note_id = '" + id + "' AND c.deleted_at IS NULL"),
            "Plan");
  // Both ends of the move are recorded, the old path as well as the new one.
  EXPECT_TRUE(recorded_as_written("Inbox.md"));
  EXPECT_TRUE(recorded_as_written("Projects/Plan.md"));

  EXPECT_EQ(failure("note_rename", {{"id", other}, {"newRelativePath", "Projects/Plan"}}),
            ipc_error("Conflict", "'Projects/Plan.md' already exists"));
  // Neither file may change: the target is not overwritten and the source keeps its place, its
  // text and its row.
  EXPECT_EQ(read_file(vault_ / "Projects/Plan.md"), "# Goals\n\nShip it.\n");
  EXPECT_EQ(read_file(vault_ / "Other.md"), "other text\n");
  EXPECT_EQ(column("path", other), "Other.md");
}

TEST_F(NoteRenameTest, ALiveRowAtTheTargetIsAConflictBeforeTheFileMoves) {
  ASSERT_NO_FATAL_FAILURE(notes({{"Inbox.md", "text\n"}}));
  add_note("STALE", "Taken.md");  // its file is gone
  EXPECT_EQ(failure("note_rename", {{"id", id_of("Inbox.md")}, {"newRelativePath", "Taken"}}),
            ipc_error("Conflict", "'Taken.md' already exists"));
  // No file blocks the target, so a check of the disk alone would have let the move through; the
  // row has to be consulted first.
  EXPECT_EQ(disk(), std::vector<std::string>{"Inbox.md"});
  EXPECT_EQ(live_paths(), (std::vector<std::string>{"Inbox.md", "Taken.md"}));
}

TEST_F(NoteRenameTest, TheSamePathChangesNothing) {
  ASSERT_NO_FATAL_FAILURE(notes({{"Inbox.md", "text\n"}}));
  const std::string id = id_of("Inbox.md");
  exec("UPDATE notes SET updated_at = 1 WHERE id = '" + id + "'");
  // The target normalises to "Inbox.md", the path the note already has, so neither the timestamp
  // nor the recorded writes may change.
  EXPECT_EQ(success("note_rename", {{"id", id}, {"newRelativePath", " /Inbox "}}), "Inbox.md");
  EXPECT_EQ(column("updated_at", id), "1");
  EXPECT_FALSE(recorded_as_written("Inbox.md"));
}

TEST_F(NoteRenameTest, TargetsOutsideTheNotesAreRefusedAndNothingMoves) {
  const fs::path outside = temp_home_.make_dir("outside");
  ASSERT_NO_FATAL_FAILURE(notes({{"Inbox.md", "text\n"}}));
  fs::create_directory_symlink(outside, vault_ / "out");
  const std::string id = id_of("Inbox.md");
  // The hidden folder is refused at the second level too. For "out/deeper/x" the folder "deeper"
  // does not exist, so the link has to be noticed further up the path, before anything is created
  // behind it.
  for (const std::string target : {".trash/x", "Notes/.obsidian/x", "out/x", "out/deeper/x"}) {
    const auto answer = failure("note_rename", {{"id", id}, {"newRelativePath", target}});
    EXPECT_EQ(answer["kind"], "InvalidArg") << target << " " << answer.dump();
  }
  // "out" has no trailing slash because disk() does not mark links as folders. The missing
  // "Notes/" shows that no parent folder was made for a refused target.
  EXPECT_EQ(disk(), (std::vector<std::string>{"Inbox.md", "out"}));
  EXPECT_TRUE(fs::is_empty(outside));
  EXPECT_EQ(column("path", id), "Inbox.md");
}

TEST_F(NoteRenameTest, FailuresNameTheirCause) {
  ASSERT_NO_FATAL_FAILURE(notes({{"Inbox.md", "text\n"}, {"Gone.md", "text 2\n"}}));
  const std::string gone = id_of("Gone.md");
  // Removed after indexing, so the lookup succeeds and the failure comes from the rename itself.
  fs::remove(vault_ / "Gone.md");
  const auto missing = failure("note_rename", {{"id", gone}, {"newRelativePath", "New/Name"}});
  EXPECT_EQ(missing["kind"], "Io");
  EXPECT_TRUE(missing["message"].get<std::string>().starts_with("rename: No such file")) << missing.dump();
  EXPECT_EQ(missing["retriable"], true);
  // A failed move must leave the row at the old path, or the index would name a file that was
  // never created.
  EXPECT_EQ(column("path", gone), "Gone.md");

  const std::string inbox = id_of("Inbox.md");
  // The file stays on disk; the deletion mark alone makes the note unknown to a rename.
  exec("UPDATE notes SET deleted_at = 5 WHERE id = '" + inbox + "'");
  EXPECT_EQ(failure("note_rename", {{"id", inbox}, {"newRelativePath", "X"}}),
            ipc_error("NotFound", "note " + inbox + " not found"));
  // The unknown id decides the answer even when the new name is 201 characters long.
  EXPECT_EQ(failure("note_rename", {{"id", "NOPE"}, {"newRelativePath", std::string(201, 'a')}}),
            ipc_error("NotFound", "note NOPE not found"));
}

}  // namespace
