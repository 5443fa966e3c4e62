// Tests of note version history: collapse window, restores, pruning by count and age
#include <gtest/gtest.h>

#include "index_rows_fixture.hpp"
#include "vantorel_core/history.hpp"

namespace vantorel_core {
namespace {

using history::VersionInfo;

class HistoryTest : public testing::IndexRowsTest {
 protected:
  // Success does not tell whether a version was stored, since a collapsed save also succeeds. The
  // tests therefore read the table through versions().
  void snapshot(const std::string& note_id, const std::string& text, std::int64_t now) const {
    auto done = history::record_snapshot(pool(), note_id, text, now);
    ASSERT_TRUE(done) << done.error().message();
  }

  std::vector<std::vector<std::string>> versions(const std::string& note_id) const {
    // Versions with the same time are ordered by id, the higher one first, as the pruning test
    // expects.
    return rows("SELECT saved_at, content FROM note_history WHERE note_id = '" + note_id +
                "' ORDER BY saved_at DESC, id DESC");
  }
};

TEST_F(HistoryTest, SavesWithinTheCollapseWindowKeepOneVersion) {
  const std::int64_t t0 = 1'700'000'000;
  snapshot("N", "first", t0);
  snapshot("N", "second", t0 + 100);
  // The window is 180 seconds from the kept version: 179 is still inside, and 180 in the next save
  // is outside. The first text stays, and the later ones inside the window are dropped.
  snapshot("N", "third", t0 + 179);
  EXPECT_EQ(versions("N"), (std::vector<std::vector<std::string>>{{std::to_string(t0), "first"}}));

  snapshot("N", "fourth", t0 + 180);
  snapshot("N", "fourth", t0 + 10'000);  // same text as the newest: not kept
  // The save is 10 seconds older than the newest version at t0 + 180. A negative distance must
  // count as inside the window, or a clock set back would store versions out of order.
  snapshot("N", "earlier clock", t0 + 170);  // clock went back: inside the window
  EXPECT_EQ(versions("N"), (std::vector<std::vector<std::string>>{{std::to_string(t0 + 180), "fourth"},
                                                                  {std::to_string(t0), "first"}}));
}

TEST_F(HistoryTest, ARestoreKeepsTheReplacedTextInsideTheWindowButNeverTwice) {
  const std::int64_t t0 = 1'700'000'000;
  snapshot("N", "x", t0);
  // One second after "x" an ordinary snapshot would be dropped. Before a restore the window does
  // not apply, so the text about to be replaced is kept.
  ASSERT_TRUE(history::record_before_restore(pool(), "N", "y1", t0 + 1));
  ASSERT_TRUE(history::record_before_restore(pool(), "N", "y1", t0 + 2));  // equals the newest
  EXPECT_EQ(versions("N"), (std::vector<std::vector<std::string>>{{std::to_string(t0 + 1), "y1"},
                                                                  {std::to_string(t0), "x"}}));
}

TEST_F(HistoryTest, PruningByCountKeepsTheFiftyNewest) {
  const std::int64_t t0 = 1'700'000'000;
  // Two versions share the oldest time: the higher id counts as newer.
  run("INSERT INTO note_history (note_id, saved_at, content) VALUES ('N', ?, 'old-a'), ('N', ?, 'old-b')", t0, t0);
  // Steps of 200 seconds are wider than the collapse window. Together with the two oldest rows
  // this makes 50 versions, and "v49", another 200 seconds later, is really stored as the 51st.
  for (int i = 1; i <= 48; ++i) {
    run("INSERT INTO note_history (note_id, saved_at, content) VALUES ('N', ?, ?)", t0 + i * 200,
        "v" + std::to_string(i));
  }
  run("INSERT INTO note_history (note_id, saved_at, content) VALUES ('O', ?, 'other')", t0);

  snapshot("N", "v49", t0 + 49 * 200);
  auto kept = versions("N");
  ASSERT_EQ(kept.size(), 50u);
  EXPECT_EQ(kept.front()[1], "v49");
  // One version has to go. Both oldest rows have the time t0, so the lower id, "old-a", is
  // removed.
  EXPECT_EQ(kept.back()[1], "old-b");
  EXPECT_EQ(versions("O").size(), 1u);
}

TEST_F(HistoryTest, PruningByAgeWaitsForTheNextStoredSnapshotOfThatNote) {
  const std::int64_t now = 1'700'000'000;
  // The ages lie on both sides of the limit: exactly kMaxAgeSecs is kept, and one second more is
  // too old.
  run("INSERT INTO note_history (note_id, saved_at, content) VALUES ('N', ?, 'ancient'), ('N', ?, 'recent'), "
      "('O', ?, 'other ancient')",
      now - history::kMaxAgeSecs - 1, now - history::kMaxAgeSecs, now - history::kMaxAgeSecs - 1);

  snapshot("N", "recent", now);  // same text as the newest: nothing stored, nothing pruned
  EXPECT_EQ(versions("N").size(), 2u);

  snapshot("N", "new", now);
  EXPECT_EQ(versions("N"), (std::vector<std::vector<std::string>>{
                               {std::to_string(now), "new"}, {std::to_string(now - history::kMaxAgeSecs), "recent"}}));
  // Storing a version for N must not prune O, although O's version is just as old as the one
  // removed from N.
  EXPECT_EQ(versions("O").size(), 1u);
}

TEST_F(HistoryTest, ReadsVersionsAndContentOnlyThroughTheOwningNote) {
  snapshot("N", "h\u00e9llo", 100);
  // 300 seconds after the first version, so the collapse window does not swallow it.
  snapshot("N", "second", 400);
  snapshot("O", "other", 100);

  auto list = history::versions_for_note(pool(), "N");
  ASSERT_TRUE(list) << list.error().message();
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ((*list)[0].saved_at, 400);
  EXPECT_EQ((*list)[0].length, 6);
  // "héllo" takes six bytes in UTF-8 because é needs two, so a length in bytes would be 6.
  EXPECT_EQ((*list)[1].length, 5);  // characters, not bytes
  const std::int64_t first_id = (*list)[1].id;

  auto by_id = history::content_by_id(pool(), first_id);
  ASSERT_TRUE(by_id);
  EXPECT_EQ(*by_id, std::optional<std::string>("h\u00e9llo"));
  auto owned = history::content_for_note(pool(), first_id, "N");
  ASSERT_TRUE(owned);
  EXPECT_EQ(*owned, std::optional<std::string>("h\u00e9llo"));
  // A version that belongs to another note is answered like an unknown id: success with an empty
  // optional.
  auto foreign = history::content_for_note(pool(), first_id, "O");
  ASSERT_TRUE(foreign);
  EXPECT_FALSE(foreign->has_value());
  auto missing = history::content_by_id(pool(), 999'999);
  ASSERT_TRUE(missing);
  EXPECT_FALSE(missing->has_value());
}

}  // namespace
}  // namespace vantorel_core
