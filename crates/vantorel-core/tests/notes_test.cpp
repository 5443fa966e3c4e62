// Tests of the note-store reads: listings, rows by id, backlinks, counts and paths
#include <algorithm>

#include <gtest/gtest.h>

#include "index_rows_fixture.hpp"
#include "vantorel_core/fts.hpp"
#include "vantorel_core/notes.hpp"

namespace vantorel_core {
namespace {

using notes::NoteRow;
using notes::SortOrder;

// Notes, tags and links are inserted as raw rows, then read through the store's functions and
// compared as complete rows or as lists of paths. A note with deleted_at set counts as trashed:
// listings leave it out, yet a link from it still adds to its target's backlink count. The larger
// tests use more notes than one statement binds, so that the batched reads and the whole-table
// pass must agree with the simple case. The last two tests cover purging, which clears the rows
// that hang on a trashed note and leaves the note's own row to the caller.
class NotesTest : public testing::IndexRowsTest {
 protected:
  // Keeps the order of the rows, so comparing the result checks the sorting too.
  static std::vector<std::string> paths(const std::vector<NoteRow>& rows) {
    std::vector<std::string> out;
    for (const auto& row : rows) out.push_back(row.path);
    return out;
  }
};

TEST_F(NotesTest, ListOrdersBreakTiesByPathAndSkipTrashedNotes) {
  // Notes A and B share the update time 5 and the word count 7, so their paths decide and "a.md"
  // comes first. A and C share the title "apple" in the same way.
  add_note({.id = "A", .path = "b.md", .title = "apple", .updated_at = 5, .created_at = 1, .word_count = 7});
  // In plain byte order a capital "B" would come before "apple". The expected title order puts it
  // last, so titles are compared without regard to case.
  add_note({.id = "B", .path = "a.md", .title = "Banana", .updated_at = 5, .created_at = 3, .word_count = 7});
  add_note({.id = "C", .path = "c.md", .title = "apple", .updated_at = 9, .created_at = 2, .word_count = 100});
  add_note({.id = "D", .path = "d.md", .title = std::nullopt, .updated_at = std::nullopt, .created_at = std::nullopt,
            .word_count = std::nullopt});
  // Its update time is the highest, so it would head the first list if trashed notes were let in.
  add_note({.id = "T", .path = "t.md", .updated_at = 99, .deleted_at = 50});

  struct Case {
    SortOrder order;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      // NULL sorts last in descending order, first in ascending order.
      {SortOrder::UpdatedDesc, {"c.md", "a.md", "b.md", "d.md"}},
      {SortOrder::CreatedDesc, {"a.md", "c.md", "b.md", "d.md"}},
      {SortOrder::TitleAsc, {"d.md", "b.md", "c.md", "a.md"}},
      {SortOrder::WordCountDesc, {"c.md", "a.md", "b.md", "d.md"}},
  };
  for (const auto& c : cases) {
    // A limit of 0 means no limit.
    auto rows = notes::list(pool(), c.order, 0, 0);
    ASSERT_TRUE(rows) << rows.error().message();
    EXPECT_EQ(paths(*rows), c.expected) << static_cast<int>(c.order);
  }

  // The limit comes before the offset: of c, a, b, d the first is skipped and the next two are
  // returned.
  auto page = notes::list(pool(), SortOrder::UpdatedDesc, 2, 1);
  ASSERT_TRUE(page);
  EXPECT_EQ(paths(*page), (std::vector<std::string>{"a.md", "b.md"}));
  // A negative limit also means no limit, and the offset still applies: three of the four notes
  // are skipped.
  auto negative = notes::list(pool(), SortOrder::UpdatedDesc, -5, 3);
  ASSERT_TRUE(negative);
  EXPECT_EQ(paths(*negative), (std::vector<std::string>{"d.md"}));
}

TEST_F(NotesTest, RowsReadNullColumnsAsDefaultsAndCarryTagsBacklinksAndStar) {
  add_note({.id = "N",
            .path = "n.md",
            .title = std::nullopt,
            .updated_at = std::nullopt,
            .created_at = std::nullopt,
            .word_count = std::nullopt,
            .excerpt = std::nullopt});
  add_note({.id = "S",
            .path = "s.md",
            .title = "Star",
            .updated_at = 20,
            .created_at = 10,
            .word_count = (std::int64_t{1} << 32) + 5,  // truncated to 32 bits
            .cover_url = "img/c.png",
            .starred = 1});
  add_tag("S", "b");
  add_tag("S", "a");
  add_link("N", "S", "Star");

  auto rows = notes::rows_by_ids(pool(), std::vector<std::string>{"N", "S"});
  ASSERT_TRUE(rows) << rows.error().message();
  ASSERT_EQ(rows->size(), 2u);
  // Sorted here because the test does not rely on the order in which rows come back for a list of
  // ids.
  std::sort(rows->begin(), rows->end(), [](const NoteRow& a, const NoteRow& b) { return a.id < b.id; });
  // NULL text reads as empty and NULL numbers as 0, while the missing cover stays an empty
  // optional, distinct from an empty string.
  EXPECT_EQ((*rows)[0], (NoteRow{"N", "n.md", "", "", {}, 0, 0, 0, 0, std::nullopt, false}));
  // The tags come back sorted although "b" was added first. The 5 is what remains of 2^32 + 5 in
  // 32 bits, and the 1 after it counts the link from N.
  EXPECT_EQ((*rows)[1], (NoteRow{"S", "s.md", "Star", "excerpt", {"a", "b"}, 20, 10, 5, 1, "img/c.png", true}));
}

TEST_F(NotesTest, RowsByIdsSkipsTrashedUnknownAndRepeatedIds) {
  add_note("A", "a.md");
  add_note({.id = "T", .path = "t.md", .deleted_at = 5});

  // An empty id list succeeds with no rows.
  auto none = notes::rows_by_ids(pool(), {});
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());

  // "A" is asked for twice and comes back once; the trashed and the unknown id are left out
  // without an error.
  auto rows = notes::rows_by_ids(pool(), std::vector<std::string>{"A", "T", "missing", "A"});
  ASSERT_TRUE(rows);
  EXPECT_EQ(paths(*rows), (std::vector<std::string>{"a.md"}));

  auto path = notes::path_of(pool(), "A");
  ASSERT_TRUE(path);
  EXPECT_EQ(*path, (notes::NotePath{"A", "a.md"}));
  auto trashed = notes::path_of(pool(), "T");
  ASSERT_TRUE(trashed);
  // A trashed note gives a successful read that holds no path, so callers must test both the
  // result and the optional inside it.
  EXPECT_FALSE(trashed->has_value());
}

// Tags compare with ASCII letters in either case and every other byte exact; each
// tag asked for must be carried; rows come complete, in the order asked for.
TEST_F(NotesTest, ListTaggedKeepsLiveNotesCarryingEveryTag) {
  add_note({.id = "A", .path = "a.md", .title = "Zeta", .updated_at = 30});
  add_note({.id = "B", .path = "b.md", .title = "alpha", .updated_at = 20});
  add_note({.id = "C", .path = "c.md", .title = "Mid", .updated_at = 10});
  add_note({.id = "T", .path = "t.md", .updated_at = 99, .deleted_at = 50});
  add_tag("A", "Work");
  add_tag("A", "plan");
  add_tag("B", "work");
  add_tag("B", "Übung");
  add_tag("C", "workshop");
  add_tag("T", "work");
  // Gives B one backlink, so that the check at the end can tell a complete row from one that holds
  // a bare path.
  add_link("C", "B", "alpha");

  struct Case {
    std::vector<std::string> tags;
    SortOrder order;
    std::vector<std::string> expected;
  };
  // "work" with "PLAN" keeps A alone, since B carries no "plan". "wor" finds nothing because tags
  // match whole, and an empty tag list sets no condition, so the three live notes come back.
  const Case cases[] = {
      {{"WORK"}, SortOrder::UpdatedDesc, {"a.md", "b.md"}},
      {{"work"}, SortOrder::TitleAsc, {"b.md", "a.md"}},
      {{"work", "PLAN"}, SortOrder::UpdatedDesc, {"a.md"}},
      {{"übung"}, SortOrder::UpdatedDesc, {}},  // only ASCII letters fold
      {{"Übung"}, SortOrder::UpdatedDesc, {"b.md"}},
      {{"wor"}, SortOrder::UpdatedDesc, {}},
      {{"work", "missing"}, SortOrder::UpdatedDesc, {}},
      {{}, SortOrder::UpdatedDesc, {"a.md", "b.md", "c.md"}},
  };
  for (const auto& c : cases) {
    auto rows = notes::list_tagged(pool(), c.order, c.tags);
    ASSERT_TRUE(rows) << rows.error().message();
    EXPECT_EQ(paths(*rows), c.expected) << ::testing::PrintToString(c.tags);
  }

  auto both = notes::list_tagged(pool(), SortOrder::UpdatedDesc, std::vector<std::string>{"work"});
  ASSERT_TRUE(both);
  ASSERT_EQ(both->size(), 2u);
  // The stored spellings are returned, not the one asked for. "Übung" follows "work" because its
  // first byte, C3, is above the ASCII letters.
  EXPECT_EQ((*both)[1].tags, (std::vector<std::string>{"work", "Übung"}));
  EXPECT_EQ((*both)[1].backlink_count, 1);
  EXPECT_EQ((*both)[1].title, "alpha");
}

// More ids than one statement may bind: every note still comes back, complete, by id
// as in a list of the whole vault.
TEST_F(NotesTest, LargeIdListsAreSentInSeveralStatements) {
  constexpr int kNotes = 2000;
  std::vector<std::string> ids;
  for (int i = 0; i < kNotes; ++i) {
    const std::string id = "N" + std::to_string(i);
    // The update time grows with the index, so N1999 is the newest and heads the descending list.
    add_note({.id = id, .path = id + ".md", .updated_at = i});
    add_tag(id, "t" + std::to_string(i));
    // At index 0 this line and the next both link N0 to itself, with different texts. N0 thus has
    // 2 links from itself and 1 from each of the other 1999 notes, 2001 in all.
    add_link(id, "N0", "N0-" + id);
    add_link("N0", id, id);  // every note has one backlink; N0 has kNotes + 1
    ids.push_back(id);
  }

  // A trashed note's rows must not reach the live ones.
  add_note({.id = "X", .path = "x.md", .updated_at = 0, .deleted_at = 1});
  // X is not among the ids asked for. It shares a tag with N1 and links to it, so its rows lie
  // right beside those of a live note.
  add_tag("X", "t1");
  add_link("X", "N1", "N1-X");

  auto rows = notes::rows_by_ids(pool(), ids);
  ASSERT_TRUE(rows) << rows.error().message();
  ASSERT_EQ(rows->size(), static_cast<std::size_t>(kNotes));
  auto listed = notes::list(pool(), SortOrder::UpdatedDesc, 0, 0);
  ASSERT_TRUE(listed) << listed.error().message();
  ASSERT_EQ(listed->size(), static_cast<std::size_t>(kNotes));
  EXPECT_EQ(listed->front().id, "N" + std::to_string(kNotes - 1));
  // The rows read by id and those of the full listing must meet the same expectations, whichever
  // way they were completed.
  for (const auto* read : {&*rows, &*listed}) {
    for (const auto& row : *read) {
      ASSERT_EQ(row.tags, std::vector<std::string>{"t" + row.id.substr(1)});
      // N1 also counts the trashed note's link: a backlink count is of link rows.
      ASSERT_EQ(row.backlink_count, row.id == "N0" ? kNotes + 1 : (row.id == "N1" ? 2 : 1)) << row.id;
    }
  }

  auto backlinks = notes::backlinks_of(pool(), "N0");
  ASSERT_TRUE(backlinks) << backlinks.error().message();
  // N0 links to itself by two rows but is listed once, so the 2001 links come from 2000 notes.
  ASSERT_EQ(backlinks->size(), static_cast<std::size_t>(kNotes));
  // Newest first. The comparison is strict, as is_sorted requires, so equal times would not count
  // as disorder.
  EXPECT_TRUE(std::is_sorted(backlinks->begin(), backlinks->end(),
                             [](const NoteRow& a, const NoteRow& b) { return a.updated_at > b.updated_at; }));
}

TEST_F(NotesTest, BacklinksCountEveryResolvedLinkRowButListEachLinkingNoteOnce) {
  add_note({.id = "T", .path = "target.md", .updated_at = 1});
  add_note({.id = "A", .path = "a.md", .updated_at = 30, .starred = 1});
  add_note({.id = "B", .path = "b.md", .updated_at = 20});
  add_note({.id = "C", .path = "c.md", .updated_at = 10});
  add_note({.id = "X", .path = "x.md", .updated_at = 40, .deleted_at = 41});
  add_link("A", "T", "target");
  add_link("A", "T", "Target");  // a second link text from the same note
  add_link("B", "T", "target", "embed");
  add_link("C", "T", "target");
  add_link("X", "T", "target");  // from a trashed note: counted, but not listed
  // An unresolved link has no target and adds to no note's count.
  add_link("C", std::nullopt, "nowhere");
  add_tag("B", "z");
  add_tag("B", "m");

  auto rows = notes::rows_by_ids(pool(), std::vector<std::string>{"T"});
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 1u);
  // Two rows from A and one each from B, C and the trashed X.
  EXPECT_EQ(rows->front().backlink_count, 5);

  auto backlinks = notes::backlinks_of(pool(), "T");
  ASSERT_TRUE(backlinks) << backlinks.error().message();
  EXPECT_EQ(paths(*backlinks), (std::vector<std::string>{"a.md", "b.md", "c.md"}));
  EXPECT_EQ((*backlinks)[1].tags, (std::vector<std::string>{"m", "z"}));
  // Rows listed as backlinks carry their tags, but the count and the star stay at their defaults:
  // A is starred in the table and still reads false here.
  for (const auto& row : *backlinks) {
    EXPECT_EQ(row.backlink_count, 0);
    EXPECT_FALSE(row.starred);
  }

  // A is the source of links but the target of none.
  auto nobody = notes::backlinks_of(pool(), "A");
  ASSERT_TRUE(nobody);
  EXPECT_TRUE(nobody->empty());
}

TEST_F(NotesTest, CountsPathsAndTags) {
  add_note({.id = "1", .path = "z.md", .title = "Zed"});
  add_note({.id = "2", .path = "a/b.md", .title = "B"});
  add_note({.id = "3", .path = "m.md", .title = "M"});
  add_note({.id = "4", .path = "gone.md", .deleted_at = 1});
  for (const char* id : {"1", "2", "3", "4"}) add_tag(id, "a");
  add_tag("1", "B");
  add_tag("2", "b");
  // This tag's one note is trashed, so it must be absent from the counts and not appear with 0.
  add_tag("4", "only-trashed");

  auto count = notes::count_live(pool());
  ASSERT_TRUE(count);
  EXPECT_EQ(*count, 3);

  auto all = notes::all_paths(pool());
  ASSERT_TRUE(all);
  // Ordered by path, not by id or title.
  EXPECT_EQ(*all, (std::vector<notes::PathEntry>{{"2", "a/b.md", "B"}, {"3", "m.md", "M"}, {"1", "z.md", "Zed"}}));

  auto tags = notes::tag_counts(pool());
  ASSERT_TRUE(tags);
  // "a" is on four notes, of which one is trashed, which leaves 3. "B" and "b" differ in case and
  // are counted as separate tags.
  EXPECT_EQ(*tags, (std::vector<notes::TagCount>{{"a", 3}, {"B", 1}, {"b", 1}}));
}

// More live notes than one statement binds: tags and backlink counts come from one pass
// over each whole table, and only the listed notes take them; a row repeating an id
// gets the same as the first.
TEST_F(NotesTest, WholeVaultListCompletesEveryRowFromOnePass) {
  constexpr int kNotes = 1100;  // every tenth note is dead: 990 live
  // The recursion starts at 0 and stops at the bound value 1099, which gives 1100 rows. An index
  // ending in 9 gets a deletion time; for the others the CASE has no branch and yields NULL.
  run("WITH RECURSIVE k(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM k WHERE i < ?) "
      "INSERT INTO notes (id, path, content_hash, deleted_at) "
      "SELECT 'n' || i, printf('p%04d.md', i), 'h', CASE WHEN i % 10 = 9 THEN 1 END FROM k",
      kNotes - 1);
  // substr counts from 1, so position 2 skips the leading "n": "n7" gives 7 and the tag "t1".
  run("INSERT INTO tags (note_id, tag) SELECT id, 't' || (CAST(substr(id, 2) AS INTEGER) % 3) FROM notes");
  run("INSERT INTO tags (note_id, tag) SELECT id, 'even' FROM notes WHERE CAST(substr(id, 2) AS INTEGER) % 2 = 0");
  // Each note links to the next (dead sources count too); n0 has two more backlinks.
  run("INSERT INTO links (source_id, target_id, target_text, link_type) "
      "SELECT id, 'n' || ((CAST(substr(id, 2) AS INTEGER) + 1) % ?), 'next', 'wikilink' FROM notes",
      kNotes);
  run("INSERT INTO links (source_id, target_id, target_text, link_type) VALUES "
      "('n5', 'n0', 'first', 'wikilink'), ('n6', 'n0', 'first', 'embed')");

  // Builds the tags in sorted order, with "even" before "t0" to "t2", because the rows carry them
  // sorted: n4 has "even" and "t1".
  const auto expected_tags = [](int i) {
    std::vector<std::string> tags;
    if (i % 2 == 0) tags.push_back("even");
    tags.push_back("t" + std::to_string(i % 3));
    return tags;
  };
  auto listed = notes::list(pool(), SortOrder::UpdatedDesc, 0, 0);
  ASSERT_TRUE(listed) << listed.error().message();
  ASSERT_EQ(listed->size(), 990u);
  for (const auto& row : *listed) {
    const int i = std::stoi(row.id.substr(1));
    ASSERT_NE(i % 10, 9) << row.id;
    EXPECT_EQ(row.tags, expected_tags(i)) << row.id;
    // The remainder makes the last note, n1099, link back to n0. It is dead but still counts, and
    // with the links from n5 and n6 that makes 3.
    EXPECT_EQ(row.backlink_count, i == 0 ? 3 : 1) << row.id;
  }

  // Rows holding nothing but an id are enough for hydrate, which looks up tags and backlink counts
  // by that id.
  std::vector<NoteRow> bare(3);
  bare[0].id = "n0";
  bare[1].id = "n4";
  bare[2].id = "n0";
  // The rows are moved in, so from here on the returned vector is the one to use.
  auto repeated = notes::hydrate(pool(), std::move(bare));
  ASSERT_TRUE(repeated) << repeated.error().message();
  ASSERT_EQ(repeated->size(), 3u);
  for (const auto& row : *repeated) EXPECT_EQ(row.tags, expected_tags(std::stoi(row.id.substr(1)))) << row.id;
  // Both rows of n0 are checked, because a lookup that hands its data to the first match would
  // leave the second one empty.
  EXPECT_EQ((*repeated)[0].backlink_count, 3);
  EXPECT_EQ((*repeated)[2].backlink_count, 3);
  EXPECT_EQ((*repeated)[1].backlink_count, 1);
}

// The counts are read as every tag row less those of dead notes; they must equal the
// plain join of tags with live notes whether no note, some or all notes are dead.
TEST_F(NotesTest, TagCountsEqualTheJoinWithLiveNotes) {
  struct Case {
    const char* name;
    std::vector<std::int64_t> dead;  // indexes of the notes marked deleted
  };
  const Case cases[] = {
      {"no dead note", {}},
      {"a dead note sharing every tag", {0}},
      {"dead notes holding a tag alone and a case variant", {3, 4}},
      {"every note dead", {0, 1, 2, 3, 4}},
  };
  // "a" and "A" never tie: their order under NOCASE would be the database's choice.
  const std::vector<std::vector<std::string>> tags_of_note = {
      {"a", "shared"}, {"a", "b"}, {"a", "shared"}, {"only-dead"}, {"A", "shared"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one database, so each one starts by emptying both tables.
    run("DELETE FROM tags");
    run("DELETE FROM notes");
    for (std::size_t i = 0; i < tags_of_note.size(); ++i) {
      const std::string id = "n" + std::to_string(i);
      const bool dead = std::find(c.dead.begin(), c.dead.end(), static_cast<std::int64_t>(i)) != c.dead.end();
      add_note({.id = id, .path = id + ".md", .deleted_at = dead ? std::optional<std::int64_t>(7) : std::nullopt});
      for (const auto& tag : tags_of_note[i]) add_tag(id, tag);
    }
    auto counts = notes::tag_counts(pool());
    ASSERT_TRUE(counts) << counts.error().message();
    // Counts are turned into text because the reference query below returns its cells as strings.
    std::vector<std::vector<std::string>> read;
    for (const auto& count : *counts) read.push_back({count.tag, std::to_string(count.count)});
    // With notes 3 and 4 dead, "only-dead" and "A" fall to 0 and have to vanish, "shared" drops
    // from 3 to 2 and "a" keeps 3. The order is compared as well.
    EXPECT_EQ(read, rows("SELECT t.tag, COUNT(*) AS c FROM tags t JOIN notes n ON n.id = t.note_id "
                         "WHERE n.deleted_at IS NULL GROUP BY t.tag ORDER BY c DESC, t.tag COLLATE NOCASE ASC"));
  }
}

TEST_F(NotesTest, PurgeRemovesTheNotesRowsAndUnresolvesOtherNotesLinksToIt) {
  add_note({.id = "P", .path = "purged.md", .deleted_at = 5});
  add_note("K", "keeper.md");
  // Links going out of the purged note are deleted, resolved or not, while links coming in survive
  // without a target.
  add_link("P", "K", "keeper");
  add_link("P", std::nullopt, "nowhere");
  add_link("K", "P", "purged");
  add_link("K", "P", "purged", "embed");
  add_tag("P", "t");
  add_tag("K", "t");
  add_chunk("c1", "P", 0, "h1");
  add_chunk("c2", "P", 1, "h2", std::nullopt, std::nullopt, 4);  // retired
  add_chunk("c3", "K", 0, "h1");
  // The hash "h1" belongs to a chunk of P and to one of K, so deleting the embedding along with
  // P's chunk would take it from K as well.
  add_embedding("h1", "shared text", std::nullopt);
  run("INSERT INTO note_history (note_id, saved_at, content) VALUES ('P', 1, 'old'), ('K', 1, 'old')");
  // Indexed through the real function, because a note's full text occupies two tables, notes_fts
  // and notes_fts_map, and both are checked after the purge.
  ASSERT_TRUE(fts::upsert(pool(), "P", "purged", "body", ""));
  ASSERT_TRUE(fts::upsert(pool(), "K", "keeper", "body", ""));

  auto purged = notes::purge_satellite(pool(), "P");
  ASSERT_TRUE(purged) << purged.error().message();

  // The links from K lose their target id but keep their text and type. A NULL cell reads as the
  // text "NULL".
  EXPECT_EQ(rows("SELECT source_id, target_id, target_text, link_type FROM links ORDER BY link_type"),
            (std::vector<std::vector<std::string>>{{"K", "NULL", "purged", "embed"}, {"K", "NULL", "purged", "wikilink"}}));
  // group_concat joins the ids that remain, so the bare "K" proves both that P's row is gone and
  // that K's is still there.
  EXPECT_EQ(scalar("SELECT group_concat(note_id) FROM tags"), "K");
  EXPECT_EQ(scalar("SELECT group_concat(id) FROM chunks"), "c3");
  EXPECT_EQ(scalar("SELECT group_concat(note_id) FROM note_history"), "K");
  EXPECT_EQ(scalar("SELECT group_concat(note_id) FROM notes_fts_map"), "K");
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM notes_fts"), "1");
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM chunk_embeddings"), "1");
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM notes"), "2");  // the row itself is the caller's
  // The caller's own step comes last, after the rows that refer to the note are gone. The
  // condition on deleted_at spares a note that is no longer in the trash.
  exec("DELETE FROM notes WHERE id = 'P' AND deleted_at IS NOT NULL");
}

TEST_F(NotesTest, PurgeAllTrashedTouchesOnlyTrashedNotes) {
  add_note({.id = "P1", .path = "p1.md", .deleted_at = 5});
  add_note({.id = "P2", .path = "p2.md", .deleted_at = 6});
  add_note("K", "keeper.md");
  // The links cover one from a trashed note, one to a trashed note and one between live ends: the
  // first is deleted, the second loses its target and the third stays as it is.
  add_link("P1", "K", "keeper");
  add_link("K", "P2", "p2");
  add_link("K", "K", "self");
  add_tag("P1", "t");
  add_tag("K", "t");
  // The rows are spread over both trashed notes, P1 with tag and history and P2 with the chunk, so
  // a purge that handled just one of them would fail a check below.
  add_chunk("c1", "P2", 0, "h1");
  add_chunk("c2", "K", 0, "h2");
  run("INSERT INTO note_history (note_id, saved_at, content) VALUES ('P1', 1, 'old'), ('K', 1, 'old')");
  for (const char* id : {"P1", "P2", "K"}) ASSERT_TRUE(fts::upsert(pool(), id, id, "body", ""));

  auto purged = notes::purge_satellite_trashed(pool());
  ASSERT_TRUE(purged) << purged.error().message();

  EXPECT_EQ(rows("SELECT source_id, target_id, target_text FROM links ORDER BY target_text"),
            (std::vector<std::vector<std::string>>{{"K", "NULL", "p2"}, {"K", "K", "self"}}));
  EXPECT_EQ(scalar("SELECT group_concat(note_id) FROM tags"), "K");
  EXPECT_EQ(scalar("SELECT group_concat(id) FROM chunks"), "c2");
  EXPECT_EQ(scalar("SELECT group_concat(note_id) FROM note_history"), "K");
  EXPECT_EQ(scalar("SELECT group_concat(note_id) FROM notes_fts_map"), "K");
  // Three notes were indexed and K's text is the one left, in step with the map checked above.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM notes_fts"), "1");
  exec("DELETE FROM notes WHERE deleted_at IS NOT NULL");
}

}  // namespace
}  // namespace vantorel_core
