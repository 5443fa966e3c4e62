// Tests of note and folder locks: coverage below folders, wildcards, listings
#include <gtest/gtest.h>

#include "index_rows_fixture.hpp"
#include "vantorel_core/lock.hpp"

namespace vantorel_core {
namespace {

using IdSet = std::unordered_set<std::string>;

// Folder and note locks are set in the fixture's database and read back by separate routes: the
// list of locked ids, the check of one note, the check of a bare path and the sorted listing. The
// routes differ on letter case: the id list matches folder locks with LIKE, which folds ASCII
// letters, while the single checks compare exactly, so "work/c.md" below a locked "Work" is in the
// list yet not locked when asked alone. The two boolean helpers record a failed lookup as a test
// failure and then answer false.
class LockTest : public testing::IndexRowsTest {
 protected:
  // A fatal assertion leaves this helper alone, not the test that called it, so after a failed
  // lock the test runs on to its own expectations.
  void lock_folder(const std::string& path) const { ASSERT_TRUE(lock::set_folder_locked(pool(), path, true)); }

  bool note_locked(const std::string& id) const {
    auto locked = lock::is_note_locked(pool(), id);
    EXPECT_TRUE(locked) << locked.error().message();
    // The first test guards the dereference: a failed lookup holds no value. The false it yields
    // cannot hide the error, because the expectation above has already failed.
    return locked && *locked;
  }

  bool path_locked(const std::string& path) const {
    auto locked = lock::is_path_under_locked_folder(pool(), path);
    EXPECT_TRUE(locked) << locked.error().message();
    return locked && *locked;
  }
};

TEST_F(LockTest, FolderLockCoversNotesBelowItAndNoSiblingWithTheSamePrefix) {
  add_note("W1", "Work/a.md");
  add_note("W2", "Work/deep/er/b.md");
  add_note("WS", "Workshop/b.md");
  add_note("WM", "Work.md");
  add_note("LC", "work/c.md");
  add_note({.id = "WT", .path = "Work/trashed.md", .deleted_at = 1});
  lock_folder("Work");

  auto ids = lock::locked_note_ids(pool());
  ASSERT_TRUE(ids) << ids.error().message();
  // LIKE ignores ASCII case, so the folder lock also hides "work/c.md" from lists.
  EXPECT_EQ(*ids, (IdSet{"W1", "W2", "LC"}));

  struct Case {
    const char* id;
    bool locked;
  };
  // "Workshop/b.md" and "Work.md" begin with the letters of the locked folder but not with
  // "Work/", so a match on the bare prefix would wrongly catch them. An unknown id answers false
  // and is no error.
  for (const Case& c : {Case{"W1", true}, Case{"W2", true}, Case{"WS", false}, Case{"WM", false}, Case{"LC", false},
                        Case{"WT", false}, Case{"missing", false}}) {
    EXPECT_EQ(note_locked(c.id), c.locked) << c.id;
  }
}

TEST_F(LockTest, PathUnderLockedFolderLooksAtProperAncestorsOnly) {
  lock_folder("a/b");
  // Read as a LIKE pattern, this name would also match "100a_x": "%" takes the "a" and "_" takes
  // itself. The last case below shows that the check compares it literally.
  lock_folder("100%_x");
  struct Case {
    const char* path;
    bool locked;
  };
  // For "a/b/c/d.md" the proper ancestors are "a", "a/b" and "a/b/c", and the second is locked.
  // "a/bc/x.md" has only "a" and "a/bc", neither of them locked.
  for (const Case& c : {
           Case{"x.md", false},
           Case{"a/b/new.md", true},  // no note needs to exist
           Case{"a/b/c/d.md", true},
           Case{"a/b", false},  // the path itself is not an ancestor
           Case{"a/bc/x.md", false},
           Case{"A/b/x.md", false},  // exact comparison
           Case{"/a/b/x.md", true},  // a leading "/" adds nothing
           Case{"100%_x/n.md", true},
           Case{"100a_x/n.md", false},
       }) {
    EXPECT_EQ(path_locked(c.path), c.locked) << c.path;
  }
}

TEST_F(LockTest, LikeWildcardsInFolderNamesMatchOnlyThemselves) {
  add_note("P", "50%_off/a.md");
  // Unescaped, the pattern "50%_off" would match this folder, with "%" taking "x" and "_" taking
  // "y".
  add_note("Q", "50xyoff/a.md");
  add_note("R", "50%_off2/a.md");
  lock_folder("50%_off");
  auto ids = lock::locked_note_ids(pool());
  ASSERT_TRUE(ids);
  EXPECT_EQ(*ids, (IdSet{"P"}));
}

TEST_F(LockTest, OwnFlagSurvivesTrashAndListingIsSorted) {
  add_note("N", "n.md");
  add_note("M", "m.md");
  ASSERT_TRUE(lock::set_note_locked(pool(), "N", true));
  // Setting the flag on an id with no note succeeds and changes nothing; the listing further down
  // holds no "missing".
  ASSERT_TRUE(lock::set_note_locked(pool(), "missing", true));
  EXPECT_TRUE(note_locked("N"));

  run("UPDATE notes SET deleted_at = 1 WHERE id = 'N'");
  EXPECT_FALSE(note_locked("N"));
  ASSERT_TRUE(lock::set_note_locked(pool(), "N", false));  // a trashed note is not changed
  auto ids = lock::locked_note_ids(pool());
  ASSERT_TRUE(ids);
  EXPECT_TRUE(ids->empty());
  run("UPDATE notes SET deleted_at = NULL WHERE id = 'N'");
  // The lock is back once the note is restored, which proves that the unlock asked for while it
  // was in the trash left the stored flag as it was.
  EXPECT_TRUE(note_locked("N"));

  // Locked in reverse order, so that a listing in insertion order would fail the comparison.
  lock_folder("z");
  lock_folder("b/c");
  auto listing = lock::lock_listing(pool());
  ASSERT_TRUE(listing);
  EXPECT_EQ(*listing, (lock::LockListing{{"N"}, {"b/c", "z"}}));
}

TEST_F(LockTest, LockingTwiceKeepsTheFirstTimeAndUnlockingLeavesOtherLocks) {
  add_note({.id = "F", .path = "a/b/flagged.md", .locked = 1});
  add_note("U", "a/b/plain.md");
  lock_folder("a");
  lock_folder("a/b");
  // A time that a new lock would not produce: if locking "a" again rewrote the row, the 7 would be
  // gone.
  run("UPDATE folder_locks SET locked_at = 7 WHERE path = 'a'");
  lock_folder("a");
  EXPECT_EQ(rows("SELECT path, locked_at FROM folder_locks WHERE path = 'a'"),
            (std::vector<std::vector<std::string>>{{"a", "7"}}));

  ASSERT_TRUE(lock::set_folder_locked(pool(), "a", false));
  // Unlocking a folder that has no lock row counts as success.
  ASSERT_TRUE(lock::set_folder_locked(pool(), "never-locked", false));
  EXPECT_TRUE(note_locked("U"));  // "a/b" keeps its own row
  ASSERT_TRUE(lock::set_folder_locked(pool(), "a/b", false));
  EXPECT_FALSE(note_locked("U"));
  // The note's own flag locks it even after both folder rows are gone.
  EXPECT_TRUE(note_locked("F"));
}

}  // namespace
}  // namespace vantorel_core
