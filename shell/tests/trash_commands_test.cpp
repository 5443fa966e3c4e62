// Trash, restore and purge through the dispatcher: files, rows, tags and links.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "note_moves_fixture.hpp"
#include "vantorel_core/reindex.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using vantorel_testing::ipc_error;
using vantorel_testing::read_file;
using vantorel_testing::write_file;
using Paths = std::vector<std::string>;

// The helpers below return text from scalar, so counts are compared with "0" or "1" and an SQL
// null with "NULL".
class TrashCommandsTest : public vantorel_testing::NoteMovesTest {
 protected:
  // Meant for a note with a single link, as the query names only the source and picks no
  // particular target.
  std::string link_target(const std::string& source) const {
    return scalar("SELECT target_id FROM links WHERE source_id = '" + source + "'");
  }
  // The argument is pasted in after FROM, so it may be a bare table name or a table with its own
  // WHERE clause.
  std::string count(const std::string& sql) const { return scalar("SELECT COUNT(*) FROM " + sql); }
  std::string fts_hits(const std::string& term) const {
    return count("notes_fts WHERE notes_fts MATCH '" + term + "'");
  }
};

TEST_F(TrashCommandsTest, DeleteRestoreAndPurgeAcrossFilesAndRows) {
  // The two notes link to each other. That lets the test follow both N's own link, which goes away
  // with N, and P's link to N, which must survive.
  ASSERT_NO_FATAL_FAILURE(notes({{"P.md", "Points at [[N]].\n"}, {"N.md", "#keep zebra words, back to [[P]].\n"}}));
  const std::string p = id_of("P.md");
  const std::string n = id_of("N.md");
  ASSERT_EQ(link_target(p), n);

  EXPECT_EQ(success("note_delete", {{"id", n}}), nullptr);
  // In the trash the file is named after the note's id, so notes of the same name from different
  // folders cannot collide there. The original path has to come from the row.
  EXPECT_EQ(disk(true), (Paths{".trash/", ".trash/" + n + ".md", "P.md"}));
  EXPECT_NE(column("deleted_at", n), "NULL");
  // The row in notes stays, marked by deleted_at, while what was derived from N's text stops being
  // visible: its tags, its own links, its live chunks and its full-text entry.
  EXPECT_EQ(count("tags WHERE note_id = '" + n + "'"), "0");
  EXPECT_EQ(count("links WHERE source_id = '" + n + "'"), "0");
  EXPECT_EQ(count("chunks WHERE note_id = '" + n + "' AND deleted_at IS NULL"), "0");
  EXPECT_EQ(fts_hits("zebra"), "0");
  EXPECT_EQ(link_target(p), n) << "other notes' links keep naming it while it is in the trash";
  EXPECT_TRUE(recorded_as_written("N.md"));
  EXPECT_EQ(success("sidebar_counts"), json::parse(R"({"starred":0,"trashed":1})"));
  // A note already in the trash counts as not found for deletion, so a repeated call cannot move
  // it twice.
  EXPECT_EQ(failure("note_delete", {{"id", n}}), ipc_error("NotFound", "note " + n + " not found"));

  EXPECT_EQ(success("note_restore", {{"id", n}}), nullptr);
  EXPECT_EQ(disk(true), (Paths{".trash/", "N.md", "P.md"}));
  EXPECT_EQ(read_file(vault_ / "N.md"), "#keep zebra words, back to [[P]].\n");
  EXPECT_EQ(column("deleted_at", n), "NULL");
  // Deletion removed the tag and link rows, so a restore has to bring them back along with the
  // file. A restore that only cleared deleted_at would leave the note without tags, links or
  // search hits.
  EXPECT_EQ(rows("SELECT tag FROM tags WHERE note_id = '" + n + "'"), (vantorel_testing::Rows{{"keep"}}));
  EXPECT_EQ(link_target(n), p);
  EXPECT_NE(count("chunks WHERE note_id = '" + n + "' AND deleted_at IS NULL"), "0");
  EXPECT_EQ(fts_hits("zebra"), "1");
  // Restore and purge both insist on a trashed note. The refused purge is what keeps a live note
  // from being destroyed in one step.
  EXPECT_EQ(failure("note_restore", {{"id", n}}), ipc_error("NotFound", "trashed note " + n + " not found"));
  EXPECT_EQ(failure("note_purge", {{"id", n}}), ipc_error("NotFound", "note " + n + " is not in trash"));

  ASSERT_EQ(success("note_delete", {{"id", n}}), nullptr);
  EXPECT_EQ(success("note_purge", {{"id", n}}), nullptr);
  EXPECT_EQ(disk(true), (Paths{".trash/", "P.md"}));
  EXPECT_EQ(count("notes WHERE id = '" + n + "'"), "0");
  EXPECT_EQ(count("chunks WHERE note_id = '" + n + "'"), "0");
  EXPECT_EQ(count("notes_fts_map WHERE note_id = '" + n + "'"), "0");
  // P still says [[N]]: its link stays, unresolved, for a later note of that name.
  EXPECT_EQ(link_target(p), "NULL");
  // The new file has the old name but no row yet. Indexing it gives it a fresh id, and P's waiting
  // link must then point to that id and not to the purged one.
  write_note("N.md", "a new N\n");
  auto created = vantorel_core::indexer::reindex_note(pool(), vault_, "N.md", {});
  ASSERT_TRUE(created) << created.error().message();
  EXPECT_EQ(link_target(p), created->note_id);
  EXPECT_NE(created->note_id, n);
}

TEST_F(TrashCommandsTest, RestoreTakesAPlaceFreeOnDiskAndAmongLiveRowsBeforeMoving) {
  ASSERT_NO_FATAL_FAILURE(notes({{"Deep/Idea.markdown", "idea\n"}}));
  const std::string idea = id_of("Deep/Idea.markdown");
  ASSERT_EQ(success("note_delete", {{"id", idea}}), nullptr);
  // The trashed copy ends in .md although the note was a .markdown file. The restore below must
  // therefore take the extension from the stored path.
  EXPECT_EQ(read_file(vault_ / ".trash" / (idea + ".md")), "idea\n");

  write_file(vault_ / "Deep/Idea.markdown", "someone else's\n");  // taken on disk
  // Idea.markdown is taken on disk and "Idea 2" only in the database, so a search that looked at
  // just one of them would stop too early. The first name free in both is "Idea 3".
  add_note("STALE", "Deep/Idea 2.markdown");                       // taken by a live row, file gone
  EXPECT_EQ(success("note_restore", {{"id", idea}}), nullptr);
  EXPECT_EQ(column("path", idea), "Deep/Idea 3.markdown");
  EXPECT_EQ(read_file(vault_ / "Deep/Idea 3.markdown"), "idea\n");
  EXPECT_EQ(read_file(vault_ / "Deep/Idea.markdown"), "someone else's\n");
  EXPECT_TRUE(recorded_as_written("Deep/Idea 3.markdown"));
}

TEST_F(TrashCommandsTest, ANoteWhoseFileIsGoneCanBeTrashedAndPurgedButNotRestored) {
  ASSERT_NO_FATAL_FAILURE(notes({{"Gone.md", "gone\n"}}));
  const std::string gone = id_of("Gone.md");
  // The file vanishes without the app being told, so the row is all that is left to work on.
  // Deleting and purging can do without the file, but restoring has nothing to put back.
  fs::remove(vault_ / "Gone.md");
  EXPECT_EQ(success("note_delete", {{"id", gone}}), nullptr);
  EXPECT_NE(column("deleted_at", gone), "NULL");
  EXPECT_EQ(failure("note_restore", {{"id", gone}}), ipc_error("NotFound", "trashed file is missing"));
  EXPECT_EQ(success("note_purge", {{"id", gone}}), nullptr);
  EXPECT_EQ(count("notes"), "0");
}

TEST_F(TrashCommandsTest, TheTrashListsNewestFirstWithTheTitleFallback) {
  EXPECT_EQ(success("notes_trash"), json::array());
  EXPECT_EQ(success("sidebar_counts"), json::parse(R"({"starred":0,"trashed":0})"));
  // Direct inserts give exact timestamps, nulls and titles that no real file would produce. OLD
  // was deleted at 10 and NEW at 20, so NEW must come first, and LIVE has no deleted_at and must
  // not be listed.
  vantorel_testing::SessionTest::run(
      "INSERT INTO notes (id, path, title, content_hash, word_count, created_at, updated_at, excerpt, starred, "
      "deleted_at, cover_url) VALUES "
      "('OLD', 'Dir/x.md.md', '', 'h', NULL, NULL, 7, NULL, 1, 10, NULL), "
      "('NEW', 'Dir/y.markdown', NULL, 'h', 42, 3, 4, 'ex', 1, 20, 'c.png'), "
      "('LIVE', 'z.md', 'Z', 'h', 1, 1, 1, '', 1, NULL, NULL)");
  vantorel_testing::SessionTest::run("INSERT INTO tags (note_id, tag) VALUES ('OLD', 't')");
  const auto trash = success("notes_trash");
  ASSERT_EQ(trash.size(), 2u);
  // Comparing the dumped text checks the order of the keys as well as the values. The missing
  // title falls back to the file name, and starred is false although the row holds 1.
  EXPECT_EQ(trash[0].dump(),
            R"({"id":"NEW","path":"Dir/y.markdown","title":"y.markdown","excerpt":"ex","tags":[],"updated_at":4,)"
            R"("created_at":3,"word_count":42,"backlink_count":0,"cover_url":"c.png","starred":false})");
  // An empty title falls back just as a null one does. Here both .md endings are taken off
  // "x.md.md", while the .markdown ending above stays.
  EXPECT_EQ(trash[1]["title"], "x");
  EXPECT_EQ(trash[1]["excerpt"], "");
  EXPECT_EQ(trash[1]["created_at"], 0.0);
  // The tag row inserted for OLD is not reported, because a trashed note is listed without tags.
  EXPECT_EQ(trash[1]["tags"], json::array());
  EXPECT_EQ(trash[1]["starred"], false);
  // All three rows have starred set, but only LIVE counts as starred since the other two are in
  // the trash.
  EXPECT_EQ(success("sidebar_counts"), json::parse(R"({"starred":1,"trashed":2})"));
}

TEST_F(TrashCommandsTest, PurgeAllEmptiesTheTrashFolderAndTheTrashedRowsOnly) {
  EXPECT_EQ(success("note_purge_all"), nullptr) << "no trash folder yet";
  ASSERT_NO_FATAL_FAILURE(notes({{"Keep.md", "keep [[A]]\n"}, {"A.md", "a\n"}, {"B.md", "b\n"}}));
  const std::string keep = id_of("Keep.md");
  ASSERT_EQ(success("note_delete", {{"id", id_of("A.md")}}), nullptr);
  ASSERT_EQ(success("note_delete", {{"id", id_of("B.md")}}), nullptr);
  // No row knows this file, so purging row by row would miss it. It is gone afterwards only if the
  // folder itself is emptied.
  write_file(vault_ / ".trash/stray/left-over.png", "no row");

  EXPECT_EQ(success("note_purge_all"), nullptr);
  // The listing includes the trash folder when there is one, so this also shows that .trash itself
  // was removed, unlike after a single purge.
  EXPECT_EQ(disk(true), Paths{"Keep.md"});
  EXPECT_EQ(live_paths(), Paths{"Keep.md"});
  EXPECT_EQ(count("notes"), "1");
  EXPECT_EQ(count("chunks WHERE note_id <> '" + keep + "'"), "0");
  EXPECT_EQ(rows("SELECT target_text, target_id FROM links"), (vantorel_testing::Rows{{"A", "NULL"}}));
}

TEST_F(TrashCommandsTest, ATrashFolderLeadingOutOfTheVaultIsNeitherFilledNorEmptied) {
  const fs::path outside = temp_home_.make_dir("elsewhere");
  ASSERT_NO_FATAL_FAILURE(notes({{"N.md", "n\n"}}));
  const std::string n = id_of("N.md");
  // The file has exactly the name N would get in the trash. If any command followed the link, it
  // would overwrite, restore or remove this file, and the last check would notice.
  write_file(outside / (n + ".md"), "not the vault's");
  fs::create_directory_symlink(outside, vault_ / ".trash");

  // The refusal has to come before the move and before the row is marked, which is why the file
  // and deleted_at are checked next.
  EXPECT_EQ(failure("note_delete", {{"id", n}}),
            ipc_error("Io", "mkdir .trash: the trash folder leads outside the vault", true));
  EXPECT_EQ(read_file(vault_ / "N.md"), "n\n");
  EXPECT_EQ(column("deleted_at", n), "NULL");

  // The row is marked by hand because note_delete refuses here. This gives a trashed note whose
  // file seems to lie behind the link, and restore must treat that file as missing.
  exec("UPDATE notes SET deleted_at = 1 WHERE id = '" + n + "'");
  EXPECT_EQ(failure("note_restore", {{"id", n}}), ipc_error("NotFound", "trashed file is missing"));
  // Both purges succeed by clearing up on the vault's side only, and the outside file must come
  // through them unchanged.
  EXPECT_EQ(success("note_purge", {{"id", n}}), nullptr);
  EXPECT_EQ(success("note_purge_all"), nullptr);
  EXPECT_EQ(read_file(outside / (n + ".md")), "not the vault's");
}

}  // namespace
