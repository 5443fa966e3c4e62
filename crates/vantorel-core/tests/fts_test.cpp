// Tests of the full-text index: text preprocessing, match expressions, rows, ranking, back-fill
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "db_fixture.hpp"
#include "vantorel_core/fts.hpp"
#include "vantorel_core/indexer.hpp"

namespace vantorel_core {
namespace {

// Each kept piece is written with one space before it, and a stop word leaves just that space.
// This is why the expected texts start with a space and why two spaces mark a dropped word.
TEST(FtsPreprocessTest, Cases) {
  struct Case {
    const char* input;
    const char* expected;
  };
  // A run of n CJK characters gives n - 1 overlapping pairs: the five of 東京タワー give four pairs,
  // while a lone 東 stands for itself. A change between CJK and other letters also splits, so
  // "Data語" gives two pieces. In "THE The the thé" three dropped words leave three spaces, and "
  // thé" adds the fourth.
  const Case cases[] = {
      {"", ""},
      {" \t\n\u3000", ""},
      {"The Quick fox", "  Quick fox"},
      {"東京タワー", " 東京 京タ タワ ワー"},
      {"a 東 b", "  東 b"},
      {"Data語", " Data 語"},
      {"don't", " don't"},
      {"THE The the thé", "    thé"},
      {"line one\r\n\ttwo  three", " line one two three"},
      {"漢字abc한국어", " 漢字 abc 한국 국어"},
      {"，東，", " ， 東 ，"},  // full-width comma is not CJK here
      {"City of Light", " City  Light"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fts::preprocess(c.input), c.expected) << c.input;
  }
}

// A long body is preprocessed text by text: together they must give exactly the form of the
// texts joined with "\n", also where a CJK run or a malformed byte ends a text.
TEST(FtsPreprocessTest, TextByTextEqualsJoinedText) {
  // In the second case the newline ends the CJK run, so no pair 京タ may appear across the two
  // texts. In the third, the bytes E2 82 and 82 would form one valid character if they were joined
  // directly, so neither way of building the text may put them together.
  const std::vector<std::vector<std::string>> cases = {
      {"The first", "and the second"},
      {"東京", "タワー"},
      {"ends in \xE2\x82", "\x82 starts malformed"},
      {"", "after an empty text", ""},
      {"trailing space ", " leading space"},
  };
  for (const auto& texts : cases) {
    std::string joined;
    std::string appended;
    for (const auto& text : texts) {
      // The first text is told by its address, not its value: the fourth case starts and ends with
      // "", and comparing values would leave out the last newline.
      if (&text != &texts.front()) joined.push_back('\n');
      joined += text;
      fts::preprocess_append(appended, text);
    }
    // The separator "\n" adds no output of its own, so appending needs no knowledge of whether
    // another text came before.
    EXPECT_EQ(appended, fts::preprocess(joined)) << joined;
  }
}

// Each kept piece becomes a quoted FTS5 string, and the pieces are joined with OR, so a note needs
// to hold just one of them to match.
TEST(FtsMatchExpressionTest, Cases) {
  struct Case {
    const char* input;
    const char* expected;
  };
  // A quote inside a piece is doubled, so ab"c becomes "ab""c". AND, OR and NOT vanish because
  // they are stop words, while NEAR( and the star stay as plain text inside quotes. Text with
  // nothing but stop words gives an empty expression.
  const Case cases[] = {
      {"the of and", ""},
      {"", ""},
      {"ab\"c", "\"ab\"\"c\""},
      {"NEAR(a b)", "\"NEAR(a\" OR \"b)\""},
      {"title: x*", "\"title:\" OR \"x*\""},
      {"hello AND world OR NOT x", "\"hello\" OR \"world\" OR \"x\""},
      {"東京", "\"東京\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fts::build_match_expression(c.input), c.expected) << c.input;
  }
}

// add_note fills the source tables and leaves the full-text tables alone, so a test decides itself
// whether sync_note, upsert or the back-fill writes the index rows.
class FtsTest : public testing::VaultDbTest {
 protected:
  // A note row with one live chunk holding `body`, and the given tags and aliases.
  void add_note(const std::string& id, const std::string& path, const std::optional<std::string>& title,
                const std::string& body, const std::vector<std::string>& tags = {},
                const std::vector<std::string>& aliases = {}) {
    auto lease = pool().acquire();
    auto& conn = **lease;
    ASSERT_TRUE(conn.execute("INSERT INTO notes (id, path, title, content_hash) VALUES (?, ?, ?, 'h')", id, path, title));
    // An empty body means no chunk row at all, which is how the tests get notes without text.
    if (!body.empty()) {
      // The chunk row holds no text. It leads to the text through content_hash, so the same
      // "hash-" + id must be used in both inserts.
      ASSERT_TRUE(conn.execute("INSERT INTO chunks (id, note_id, chunk_idx, chunk_type, content_hash, start_line, "
                               "end_line, start_byte, end_byte) VALUES (?, ?, 0, 'Prose', ?, 1, 1, 0, 1)",
                               "C" + id, id, "hash-" + id));
      ASSERT_TRUE(conn.execute("INSERT INTO chunk_embeddings (content_hash, text, model_version, updated_at) VALUES "
                               "(?, ?, 'm', 0)",
                               "hash-" + id, body));
    }
    for (const auto& tag : tags) ASSERT_TRUE(conn.execute("INSERT INTO tags (note_id, tag) VALUES (?, ?)", id, tag));
    for (const auto& alias : aliases) {
      ASSERT_TRUE(conn.execute("INSERT INTO note_aliases (note_id, alias, alias_lc) VALUES (?, ?, lower(?))", id,
                               alias, alias));
    }
  }

  // Keeps the order of the hits, so comparing the result with a list checks the ranking as well as
  // the set of notes.
  std::vector<std::string> ids_of(const std::vector<fts::SearchHit>& hits) {
    std::vector<std::string> out;
    for (const auto& hit : hits) out.push_back(hit.note_id);
    return out;
  }
};

// Titles and aliases share one column, and tags have their own. Notes without a usable title are
// indexed under their file name.
TEST_F(FtsTest, RowTextsFollowTheNoteRows) {
  add_note("P", "Travel/Paris.md", "Paris", "Eiffel tower", {"travel", "europe"}, {"City of Light", "Lutetia"});
  add_note("N", "Inbox/Plan.md", std::nullopt, "");
  add_note("M", "Inbox/Plan.markdown", std::nullopt, "");
  add_note("E", "Inbox/Empty.md", "", "");
  for (const char* id : {"P", "N", "M", "E"}) {
    auto synced = fts::sync_note(pool(), id);
    // Two things are checked: that the call succeeded, and that it reports the note as found.
    ASSERT_TRUE(synced && *synced);
  }
  // "of" in the alias leaves the double space between City and Light. The tags come out as europe,
  // travel although travel was added first.
  EXPECT_EQ(rows("SELECT f.title, f.body, f.tags FROM notes_fts f JOIN notes_fts_map m ON m.rowid = f.rowid "
                 "WHERE m.note_id = 'P'"),
            (std::vector<std::vector<std::string>>{{" Paris City  Light Lutetia", " Eiffel tower", " europe travel"}}));
  auto title_of = [&](const char* id) {
    return scalar(std::string("SELECT f.title FROM notes_fts f JOIN notes_fts_map m ON m.rowid = f.rowid WHERE "
                              "m.note_id = '") + id + "'");
  };
  // A null title and an empty one both fall back to the file name without its folder. Only the
  // ending ".md" is cut, so "Plan.markdown" keeps its own.
  EXPECT_EQ(title_of("N"), " Plan");
  EXPECT_EQ(title_of("M"), " Plan.markdown");
  EXPECT_EQ(title_of("E"), " Empty");
  // In SQL a null on either side would make the whole concatenation null, so a bare "|" shows that
  // both columns hold empty strings.
  EXPECT_EQ(scalar("SELECT body || '|' || tags FROM notes_fts f JOIN notes_fts_map m ON m.rowid = f.rowid WHERE "
                   "m.note_id = 'N'"),
            "|");

  // An unknown id is no error: the call succeeds and reports false.
  auto missing = fts::sync_note(pool(), "nobody");
  ASSERT_TRUE(missing);
  EXPECT_FALSE(*missing);
}

TEST_F(FtsTest, RowKeepsItsNumberAcrossSyncDeleteAndRestore) {
  add_note("A", "a.md", "a", "alpha");
  add_note("B", "b.md", "b", "beta");
  ASSERT_TRUE(fts::sync_note(pool(), "A"));
  ASSERT_TRUE(fts::sync_note(pool(), "B"));
  // Syncing A a second time must replace its row, which the count of 2 below confirms.
  ASSERT_TRUE(fts::sync_note(pool(), "A"));
  const std::string rowid = scalar("SELECT rowid FROM notes_fts_map WHERE note_id = 'A'");
  EXPECT_EQ(scalar("SELECT count(*) FROM notes_fts"), "2");
  // Removing takes away the index row but keeps the note's entry in notes_fts_map, which holds its
  // number for a later return. Removing a note that was never synced also succeeds.
  ASSERT_TRUE(fts::remove(pool(), "A"));
  ASSERT_TRUE(fts::remove(pool(), "never-synced"));
  EXPECT_EQ(scalar("SELECT count(*) FROM notes_fts"), "1");
  ASSERT_TRUE(fts::sync_note(pool(), "A"));
  // B took a number after A, so a newly assigned number for A would normally be higher than B's.
  // Getting the old one back shows that the map entry was reused.
  EXPECT_EQ(scalar("SELECT rowid FROM notes_fts_map WHERE note_id = 'A'"), rowid);
  EXPECT_EQ(scalar("SELECT count(*) FROM notes_fts WHERE rowid = " + rowid), "1");
}

TEST_F(FtsTest, SearchRanksAndFindsCjkPairs) {
  // Enough rows for bm25's document frequencies to mean something.
  for (int i = 0; i < 25; ++i) add_note("F" + std::to_string(i), "filler" + std::to_string(i) + ".md", "filler", "common words only");
  // T has the word in its title and B in its body, so their order in the first search depends on
  // the column weights. J holds 東 just as part of the pair 東京, while S has it alone.
  add_note("T", "t.md", "Gardening", "notes about soil");
  add_note("B", "b.md", "misc", "gardening in the body, soil too");
  add_note("J", "j.md", "旅行", "東京タワーに行きました");
  add_note("S", "s.md", "single", "東 stands alone here");
  ASSERT_TRUE(fts::backfill_if_needed(pool()));

  auto hits = fts::search(pool(), "gardening", 10);
  ASSERT_TRUE(hits) << hits.error().message();
  EXPECT_EQ(ids_of(*hits), (std::vector<std::string>{"T", "B"})) << "title weighs more than body";
  // FTS5's bm25() gives smaller numbers for better matches, whereas a hit's score here is larger
  // for the better one.
  EXPECT_GT((*hits)[0].score, (*hits)[1].score);

  // The body of J is indexed as 東京, 京タ, タワ, ワー and so on, so a two-character query finds a pair in
  // the middle of a longer run.
  auto cjk = fts::search(pool(), "タワ", 10);
  ASSERT_TRUE(cjk);
  EXPECT_EQ(ids_of(*cjk), (std::vector<std::string>{"J"}));
  auto single = fts::search(pool(), "東", 10);
  ASSERT_TRUE(single);
  EXPECT_EQ(ids_of(*single), (std::vector<std::string>{"S"})) << "a lone character matches only where it stands alone";

  // Without any searchable piece the result is empty and not an error.
  auto stop_only = fts::search(pool(), "the of and", 10);
  ASSERT_TRUE(stop_only);
  EXPECT_TRUE(stop_only->empty());
  // The open parenthesis and the single quote would be a syntax error if FTS5 got them unquoted,
  // so success shows that the pieces were escaped.
  auto syntax = fts::search(pool(), "NEAR(soil \"x", 10);
  ASSERT_TRUE(syntax) << "user text never reaches FTS5 as syntax";
  auto zero = fts::search(pool(), "soil", 0);
  ASSERT_TRUE(zero);
  EXPECT_TRUE(zero->empty());
}

// The ids are looked up in batches, so hits from different batches have to be put in one order
// before the limit is applied.
TEST_F(FtsTest, SearchWithinSplitsLongIdListsAndMergesBestFirst) {
  for (int i = 0; i < 30; ++i) add_note("F" + std::to_string(i), "f" + std::to_string(i) + ".md", "filler", "nothing");
  add_note("X1", "x1.md", "kiwi", "kiwi kiwi");
  add_note("X2", "x2.md", "other", "kiwi");
  ASSERT_TRUE(fts::backfill_if_needed(pool()));
  std::vector<std::string> ids;
  for (int i = 0; i < 2000; ++i) ids.push_back("none" + std::to_string(i));
  // The weaker match X2 sits in an earlier batch than X1. Simply joining the batch results in turn
  // would put X2 first and fail the test. Index 1950 lies in the third batch for batch sizes from
  // 651 to 975.
  ids[100] = "X2";   // first batch
  ids[1950] = "X1";  // third batch
  auto hits = fts::search_within(pool(), "kiwi", ids, 5);
  ASSERT_TRUE(hits) << hits.error().message();
  EXPECT_EQ(ids_of(*hits), (std::vector<std::string>{"X1", "X2"}));
  // With a limit of 1, stopping after the first batch that has a hit would give X2. The best note
  // must win across all batches.
  auto one = fts::search_within(pool(), "kiwi", ids, 1);
  ASSERT_TRUE(one);
  EXPECT_EQ(ids_of(*one), (std::vector<std::string>{"X1"}));
  // An empty id list is an empty scope and finds nothing; it does not mean a search without a
  // scope.
  auto none = fts::search_within(pool(), "kiwi", std::vector<std::string>{}, 5);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
}

// A scoped search is the unscoped ranking with the notes outside the scope left out,
// whatever the scope holds: ids of matching and of other notes, unknown ids, repeats.
TEST_F(FtsTest, SearchWithinKeepsTheUnscopedOrderOfTheScopesNotes) {
  const std::vector<std::pair<const char*, const char*>> notes = {
      {"A", "pear pear pear"}, {"B", "pear"}, {"C", "pear apple"}, {"D", "apple"}, {"E", "pear pear"}, {"F", "plum"}};
  for (const auto& [id, body] : notes) add_note(id, std::string(id) + ".md", id, body);
  ASSERT_TRUE(fts::backfill_if_needed(pool()));
  // This ranking is the reference for the scopes below. Four of the six notes hold "pear": A, B, C
  // and E.
  auto all = fts::search(pool(), "pear", 10);
  ASSERT_TRUE(all);
  ASSERT_EQ(all->size(), 4u);
  // {"C", "A"} lists notes out of path order, {"D", "F"} has known notes without a match, and
  // {"nobody", "B", "B"} must give B once in spite of the repeat.
  const std::vector<std::vector<std::string>> scopes = {
      {"A", "B", "C", "D", "E", "F"}, {"C", "A"}, {"D", "F"}, {"E"}, {"nobody", "B", "B"}, {"nobody"}};
  for (const auto& scope : scopes) {
    std::vector<std::string> expected;
    // Going through the ranked hits rather than the scope gives the expected ids in ranking order
    // and without repeats.
    for (const auto& hit : *all) {
      if (std::find(scope.begin(), scope.end(), hit.note_id) != scope.end()) expected.push_back(hit.note_id);
    }
    auto scoped = fts::search_within(pool(), "pear", scope, 10);
    ASSERT_TRUE(scoped) << scoped.error().message();
    EXPECT_EQ(ids_of(*scoped), expected) << "scope of " << scope.size() << " starting with " << scope.front();
  }
}

TEST_F(FtsTest, BackfillRunsOnceAndRepeatsAfterAFailure) {
  for (const char* id : {"N1", "N2", "N3", "N4"}) add_note(id, std::string(id) + ".md", id, "text");
  // A trashed note that must not be indexed: the later counts are 4, not 5.
  exec("INSERT INTO notes (id, path, content_hash, deleted_at) VALUES ('D', 'd.md', 'h', 1)");
  // Aborts the insert of the third note's map row, so the failure comes after N1 and N2 when notes
  // are taken in path order.
  exec("CREATE TRIGGER boom BEFORE INSERT ON notes_fts_map WHEN NEW.note_id = 'N3' BEGIN SELECT RAISE(ABORT, "
       "'boom'); END");
  auto failed = fts::backfill_if_needed(pool());
  ASSERT_FALSE(failed);
  // The marker may be set only after a complete run. Were it set now, the next call would do
  // nothing and the notes would stay out of the index.
  EXPECT_EQ(scalar("SELECT count(*) FROM app_meta WHERE key = 'fts_backfilled'"), "0");
  // The notes are written in batches: the failing batch leaves nothing behind.
  EXPECT_EQ(scalar("SELECT count(*) FROM notes_fts"), "0");
  exec("DROP TRIGGER boom");
  auto done = fts::backfill_if_needed(pool());
  ASSERT_TRUE(done);
  EXPECT_EQ(*done, 4u);
  EXPECT_EQ(scalar("SELECT value FROM app_meta WHERE key = 'fts_backfilled'"), "true");
  EXPECT_EQ(scalar("SELECT count(*) FROM notes_fts"), "4");
  // The marker is now "true", so the second call returns 0 without writing the notes again.
  auto again = fts::backfill_if_needed(pool());
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, 0u);
}

// The back-fill gives the table that synchronising every live note in path order
// would: numbers handed out in path order to the notes that had none, stale and missing
// rows rewritten, rows that are already right kept.
TEST_F(FtsTest, BackfillGivesTheRowsOfOneSyncPerNoteInPathOrder) {
  // The notes are added in an order that differs from their path order (a, g, k, m, s, z), so the
  // numbers given out show which order the back-fill follows.
  add_note("Z", "z.md", "zeta", "zeta body", {"t1"}, {"Zed"});
  add_note("S", "s.md", "stale", "fresh words");
  add_note("A", "a.md", "alpha", "alpha body");
  add_note("K", "k.md", "kept", "kept body");
  add_note("M", "m.md", "moved", "moved body");
  add_note("G", "g.md", "gone", "gone body");
  // These calls prepare the starting states and hand out numbers in the order S, K, M, G. S gets
  // an outdated body, K a correct row, and M a number whose row is then removed.
  ASSERT_TRUE(fts::upsert(pool(), "S", "stale", "old words", ""));
  ASSERT_TRUE(fts::sync_note(pool(), "K"));
  ASSERT_TRUE(fts::sync_note(pool(), "M"));
  ASSERT_TRUE(fts::remove(pool(), "M"));
  ASSERT_TRUE(fts::sync_note(pool(), "G"));
  // Trashing G directly in the notes table leaves its index row in place, so the back-fill meets a
  // row whose note is no longer live.
  exec("UPDATE notes SET deleted_at = 1 WHERE id = 'G'");

  auto written = fts::backfill_if_needed(pool());
  ASSERT_TRUE(written) << written.error().message();
  // The five live notes are counted, including K, whose row was already right. The trashed G is
  // not.
  EXPECT_EQ(*written, 5u);
  // S, K, M and G keep the numbers they had. A and Z had none and follow in path order, although Z
  // was added first.
  EXPECT_EQ(rows("SELECT note_id FROM notes_fts_map ORDER BY rowid"),
            (std::vector<std::vector<std::string>>{{"S"}, {"K"}, {"M"}, {"G"}, {"A"}, {"Z"}}));
  // S has its new body and M has its row again. The row of G is neither rewritten nor removed by
  // the back-fill.
  EXPECT_EQ(rows("SELECT m.note_id, f.title, f.body, f.tags FROM notes_fts f JOIN notes_fts_map m ON m.rowid = "
                 "f.rowid ORDER BY m.rowid"),
            (std::vector<std::vector<std::string>>{{"S", " stale", " fresh words", ""},
                                                   {"K", " kept", " kept body", ""},
                                                   {"M", " moved", " moved body", ""},
                                                   {"G", " gone", " gone body", ""},
                                                   {"A", " alpha", " alpha body", ""},
                                                   {"Z", " zeta Zed", " zeta body", " t1"}}));
  // Looks for a word of the replaced body: rewriting a row must also take its old terms out of the
  // index, not just change the stored text.
  auto old_words = fts::search(pool(), "old", 5);
  ASSERT_TRUE(old_words);
  EXPECT_TRUE(old_words->empty());
  ASSERT_TRUE(fts::search(pool(), "fresh", 5));
  EXPECT_EQ(ids_of(*fts::search(pool(), "fresh", 5)), (std::vector<std::string>{"S"}));
}

// A scan stores texts in the order of their hashes, not of the chunks: the back-fill
// still joins each note's live chunk texts in chunk order, repeated and shared texts
// included, exactly as a sync of the note does.
TEST_F(FtsTest, BackfillJoinsChunkTextsInChunkOrderWhateverOrderTheyAreStoredIn) {
  // Empty bodies keep add_note from creating chunks, so the rows inserted below are the only ones.
  add_note("P", "p.md", "p", "");
  add_note("Q", "q.md", "q", "");
  // The texts are stored as h3, h2, h1, which matches the chunk order of neither note.
  exec("INSERT INTO chunk_embeddings (content_hash, text, model_version, updated_at) VALUES ('h3', 'third', 'm', 0), "
       "('h2', 'second', 'm', 0), ('h1', 'first', 'm', 0), ('hx', 'retired', 'm', 0)");
  // By chunk_idx P has h1, h3, h1 and Q has h3, h2, so h1 repeats within a note and h3 is shared
  // between the two. The chunk px is deleted, so "retired" must not show up.
  exec("INSERT INTO chunks (id, note_id, chunk_idx, chunk_type, content_hash, start_line, end_line, start_byte, "
       "end_byte, deleted_at) VALUES ('p0', 'P', 0, 'Prose', 'h1', 1, 1, 0, 1, NULL), ('p2', 'P', 2, 'Prose', 'h1', 1, 1, "
       "0, 1, NULL), ('p1', 'P', 1, 'Prose', 'h3', 1, 1, 0, 1, NULL), ('px', 'P', 3, 'Prose', 'hx', 1, 1, 0, 1, 5), "
       "('q1', 'Q', 1, 'Prose', 'h2', 1, 1, 0, 1, NULL), ('q0', 'Q', 0, 'Prose', 'h3', 1, 1, 0, 1, NULL)");

  ASSERT_TRUE(fts::backfill_if_needed(pool()));
  const auto backfilled =
      rows("SELECT m.note_id, f.body FROM notes_fts f JOIN notes_fts_map m ON m.rowid = f.rowid ORDER BY 1");
  // Following the chunk order gives first, third, first for P and third, second for Q. The rows
  // are inserted in a different order, so reading them as stored would not give this.
  EXPECT_EQ(backfilled, (std::vector<std::vector<std::string>>{{"P", " first third first"}, {"Q", " third second"}}));
  // Syncing again over the back-filled rows must change nothing, which ties the two ways of
  // building a body to the same result.
  for (const char* id : {"P", "Q"}) ASSERT_TRUE(fts::sync_note(pool(), id));
  EXPECT_EQ(rows("SELECT m.note_id, f.body FROM notes_fts f JOIN notes_fts_map m ON m.rowid = f.rowid ORDER BY 1"),
            backfilled);
}

TEST_F(FtsTest, FailedSyncWritesNothingAndSyncFtsOnlyLogs) {
  add_note("A", "a.md", "apple", "first text");
  // This trigger has no condition, so each new map row is refused and the sync fails partway
  // through its writes.
  exec("CREATE TRIGGER boom BEFORE INSERT ON notes_fts_map BEGIN SELECT RAISE(ABORT, 'boom'); END");
  auto failed = fts::sync_note(pool(), "A");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind(), CoreError::Kind::Sql);
  indexer::sync_fts(pool(), "A");  // logs, never fails
  // Both tables must stay empty. An index row without its map entry could not be traced back to a
  // note, since the number is the one link between them.
  EXPECT_EQ(scalar("SELECT count(*) FROM notes_fts"), "0");
  EXPECT_EQ(scalar("SELECT count(*) FROM notes_fts_map"), "0");
}

}  // namespace
}  // namespace vantorel_core
