// Re-chunking one note after a rename: chunks, full-text row and links follow the new name.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>

#include "db_fixture.hpp"
#include "vantorel_core/index_lock.hpp"
#include "vantorel_core/indexer.hpp"
#include "vantorel_core/reindex.hpp"

namespace vantorel_core {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Drives rechunk_note on a real vault folder and database that a full scan has filled first.
// move_note then sets up the state in which the file and the notes row carry the new name while
// chunks, full text and links still reflect the old one, and rechunk_note, called with the new
// path, has to bring those in line. The note's id survives the move, so the tests read it
// beforehand and use it to compare the rows on both sides. The last test holds the index lock
// while the call runs on another thread.
class RechunkNoteTest : public testing::VaultDbTest {
 protected:
  // The ASSERT ends only this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop the
  // test as well.
  void scan() {
    auto report = indexer::full_scan(pool(), vault_);
    ASSERT_TRUE(report) << report.error().message();
  }
  // The path is pasted into the SQL as it is, so test names must not contain a single quote.
  std::string live_id(const std::string& path) {
    return scalar("SELECT id FROM notes WHERE deleted_at IS NULL AND path = '" + path + "'");
  }
  vantorel_testing::Rows live_chunks(const std::string& id) {
    // The left join keeps a chunk that has no queue entry, so a lost entry shows up in the row
    // instead of shortening the list. The order by chunk_idx lets two results be compared position
    // by position.
    return rows("SELECT c.content_hash, e.title, e.status FROM chunks c LEFT JOIN chunk_embeddings e ON "
                "e.content_hash = c.content_hash WHERE c.note_id = '" + id + "' AND c.deleted_at IS NULL ORDER BY "
                "c.chunk_idx");
  }
  // The note moved as a rename command moves it: file first, then the row's path and
  // its title from the new name; chunks and full text still carry the old title.
  void move_note(const std::string& from, const std::string& to, const std::string& title) {
    fs::rename(vault_ / from, vault_ / to);
    exec("UPDATE notes SET path = '" + to + "', title = '" + title + "' WHERE path = '" + from + "'");
  }
};

TEST_F(RechunkNoteTest, RebuildsChunksAndFullTextUnderTheRowsTitleAndResolvesLinksThatNowNameIt) {
  write_note("Draft.md", "# Goals\n\nShip the first version.\n\nSee [[Home]].\n");
  // No note is called Plan yet, so this link has no target until the rename.
  write_note("Home.md", "Start at [[Plan]].\n");
  ASSERT_NO_FATAL_FAILURE(scan());
  const std::string id = live_id("Draft.md");
  const std::string home = live_id("Home.md");
  const auto before = live_chunks(id);
  ASSERT_FALSE(before.empty());
  ASSERT_EQ(scalar("SELECT target_id FROM links WHERE source_id = '" + home + "'"), "NULL");

  move_note("Draft.md", "Plan.md", "Plan");
  ASSERT_TRUE(indexer::rechunk_note(pool(), vault_, "Plan.md"));

  const auto after = live_chunks(id);
  // The body did not change, so the number of chunks must not either. The loop below indexes both
  // lists by the same i and relies on this.
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t i = 0; i < after.size(); ++i) {
    EXPECT_NE(after[i][0], before[i][0]) << "the content hash covers the title";
    EXPECT_EQ(after[i][1], "Plan");
    EXPECT_EQ(after[i][2], "pending");
  }
  // The old cut is retired and its queue entries, used by no live chunk, are gone.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM chunks WHERE note_id = '" + id + "' AND deleted_at IS NOT NULL"),
            std::to_string(before.size()));
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM chunk_embeddings WHERE content_hash = '" + before[0][0] + "'"), "0");
  // The match is limited to the title column, because the body of Home.md contains the word Plan
  // too.
  EXPECT_EQ(scalar("SELECT m.note_id FROM notes_fts f JOIN notes_fts_map m ON m.rowid = f.rowid WHERE notes_fts "
                   "MATCH 'title:plan'"),
            id);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM notes_fts WHERE notes_fts MATCH 'title:draft'"), "0");
  EXPECT_EQ(scalar("SELECT target_id FROM links WHERE source_id = '" + home + "'"), id);
  EXPECT_EQ(scalar("SELECT target_id FROM links WHERE source_id = '" + id + "'"), home);
}

TEST_F(RechunkNoteTest, WithoutALiveNoteNothingChangesAndAMissingOrRefusedFileIsAnIoError) {
  write_note("Kept.md", "text\n");
  ASSERT_NO_FATAL_FAILURE(scan());
  const std::string kept = live_id("Kept.md");
  const auto chunks = live_chunks(kept);
  exec("UPDATE notes SET deleted_at = 1 WHERE id = '" + kept + "'");
  // The file is still on disk here, so it is the retired row alone that makes the call do nothing.
  EXPECT_TRUE(indexer::rechunk_note(pool(), vault_, "Kept.md")) << "a trashed row is left alone";
  EXPECT_TRUE(indexer::rechunk_note(pool(), vault_, "Nowhere.md"));
  // live_chunks filters on the chunk's own deleted_at and not the note's, so it still sees the
  // chunks of the trashed note.
  EXPECT_EQ(live_chunks(kept), chunks);

  // The row must be live again first: with a trashed row the call succeeds without doing anything,
  // as shown above.
  exec("UPDATE notes SET deleted_at = NULL WHERE id = '" + kept + "'");
  fs::remove(vault_ / "Kept.md");
  // The second and third path have no row, just like Nowhere.md, yet they fail where that one
  // succeeded: a refused path is an error whether or not it is indexed.
  for (const std::string path : {"Kept.md", "../Kept.md", ".trash/Kept.md"}) {
    auto done = indexer::rechunk_note(pool(), vault_, path);
    ASSERT_FALSE(done) << path;
    EXPECT_EQ(done.error().kind(), CoreError::Kind::Io) << path;
  }
  EXPECT_EQ(live_chunks(kept), chunks);
}

TEST_F(RechunkNoteTest, WaitsForTheIndexLock) {
  write_note("Plan.md", "text\n");
  ASSERT_NO_FATAL_FAILURE(scan());
  auto held = IndexLock::acquire(vault_);
  ASSERT_TRUE(held);
  auto done = std::async(std::launch::async, [&] { return indexer::rechunk_note(pool(), vault_, "Plan.md"); });
  // Running into the timeout is the passing result: the call is still waiting for the lock.
  EXPECT_EQ(done.wait_for(300ms), std::future_status::timeout);
  { auto released = std::move(*held); }
  // The lock was moved into the inner block and released at its end. Ten seconds is only an upper
  // limit, since the wait returns as soon as the call is done.
  ASSERT_EQ(done.wait_for(10s), std::future_status::ready);
  EXPECT_TRUE(done.get());
}

}  // namespace
}  // namespace vantorel_core
