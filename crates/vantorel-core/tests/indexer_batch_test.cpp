// Tests of batched indexing: a failing note loses only its own writes, full-text rows stay exact
#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "db_fixture.hpp"
#include "vantorel_core/fts.hpp"
#include "vantorel_core/indexer.hpp"
#include "vantorel_core/reindex.hpp"

// The full scan's batches (notes written without savepoints of their own, a failed
// note undone by writing the batch again) and the in-memory link tables, which keep
// only the keys that unresolved links use.
namespace vantorel_core {
namespace {

using Rows = std::vector<std::vector<std::string>>;

class IndexerBatchTest : public testing::VaultDbTest {
 protected:
  indexer::ScanReport scan() {
    auto report = indexer::full_scan(pool(), vault_);
    EXPECT_TRUE(report) << (report ? "" : report.error().message());
    return report ? *report : indexer::ScanReport{};
  }

  Rows fts_rows() {
    return rows(
        "SELECT n.path, f.title, f.body, f.tags FROM notes_fts f JOIN notes_fts_map m ON m.rowid = f.rowid JOIN notes "
        "n ON n.id = m.note_id ORDER BY n.path");
  }
};

TEST_F(IndexerBatchTest, FailedNoteInTheMiddleOfABatchLosesOnlyItsOwnWrites) {
  for (const char* name : {"a", "b", "d", "e"}) {
    write_note(std::string(name) + ".md", "# " + std::string(name) + "\n\nbody of " + name + " [[a]] #ok\n");
  }
  write_note("c.md", "body of c [[a]] #fail\n");
  write_note("Cafe\xCC\x81.md", "decomposed");  // NFD twin of the next: refused
  write_note("Caf\xC3\xA9.md", "composed");
  exec("CREATE TRIGGER boom BEFORE INSERT ON tags WHEN NEW.tag = 'fail' BEGIN SELECT RAISE(ABORT, 'boom'); END");

  auto report = scan();
  EXPECT_EQ(report.inserted, 5u);
  EXPECT_EQ(report.updated + report.unchanged + report.deleted, 0u);
  ASSERT_EQ(report.errors.size(), 2u) << "each error once, also after the batch was written again";
  std::sort(report.errors.begin(), report.errors.end());
  EXPECT_EQ(report.errors[0].rfind("reindex Caf\xC3\xA9.md: path already taken by ", 0), 0u) << report.errors[0];
  EXPECT_EQ(report.errors[1].rfind("reindex c.md: ", 0), 0u) << report.errors[1];
  EXPECT_NE(report.errors[1].find("boom"), std::string::npos);

  // The failed new note left nothing behind; every other note is complete.
  EXPECT_EQ(scalar("SELECT count(*) FROM notes WHERE path = 'c.md'"), "0");
  EXPECT_EQ(scalar("SELECT count(*) FROM chunks c LEFT JOIN notes n ON n.id = c.note_id WHERE n.id IS NULL"), "0");
  EXPECT_EQ(scalar("SELECT count(*) FROM links l LEFT JOIN notes n ON n.id = l.source_id WHERE n.id IS NULL"), "0");
  EXPECT_EQ(rows("SELECT n.path, count(*) FROM notes n JOIN chunks c ON c.note_id = n.id AND c.deleted_at IS NULL "
                 "GROUP BY n.path ORDER BY n.path"),
            (Rows{{"Caf\xC3\xA9.md", "1"}, {"a.md", "1"}, {"b.md", "1"}, {"d.md", "1"}, {"e.md", "1"}}));
  EXPECT_EQ(fts_rows().size(), 5u);
  EXPECT_EQ(scalar("SELECT count(*) FROM notes_fts_map"), "5") << "no number was given out to the failed note";
  EXPECT_EQ(scalar("SELECT count(*) FROM links WHERE target_id IS NULL"), "0");

  exec("DROP TRIGGER boom");
  auto repaired = scan();
  EXPECT_EQ(repaired.inserted, 1u);
  EXPECT_EQ(repaired.unchanged, 5u);
  EXPECT_EQ(scalar("SELECT tag FROM tags t JOIN notes n ON n.id = t.note_id WHERE n.path = 'c.md'"), "fail");
}

// New notes' chunk rows are written together just before the batch commits: a failure
// there, long after the note itself was written, still costs only that note.
TEST_F(IndexerBatchTest, ChunkRowsFailingAtTheEndOfTheBatchLoseOnlyTheirNote) {
  for (const char* name : {"a", "b", "d"}) write_note(std::string(name) + ".md", "# " + std::string(name) + "\n\nfine\n");
  write_note("c.md", "# c\n\nthis one explodes\n");
  exec("CREATE TRIGGER boom BEFORE INSERT ON chunks WHEN NEW.content_preview LIKE '%explodes%' BEGIN SELECT "
       "RAISE(ABORT, 'boom'); END");

  auto report = scan();
  EXPECT_EQ(report.inserted, 3u);
  ASSERT_EQ(report.errors.size(), 1u);
  EXPECT_EQ(report.errors[0].rfind("reindex c.md: ", 0), 0u) << report.errors[0];
  EXPECT_EQ(rows("SELECT n.path, count(c.id) FROM notes n LEFT JOIN chunks c ON c.note_id = n.id GROUP BY n.path "
                 "ORDER BY n.path"),
            (Rows{{"a.md", "1"}, {"b.md", "1"}, {"d.md", "1"}}));
  EXPECT_EQ(scalar("SELECT count(*) FROM chunk_embeddings"), "3");
  EXPECT_EQ(fts_rows().size(), 3u);

  exec("DROP TRIGGER boom");
  EXPECT_EQ(scan().inserted, 1u);
  EXPECT_EQ(scalar("SELECT count(*) FROM chunks"), "4");
}

TEST_F(IndexerBatchTest, FullTextRowsWrittenDuringTheScanEqualAFreshSync) {
  write_note("Plan.md", "---\naliases: [City of Light, Lutetia]\ntags: [travel]\n---\n# Plan\n\nHello #world\n");
  write_note("notes/東京.md", "東京タワーに行きました。\n\n## Later\n\nthe end of it\n");
  write_note("empty.md", "");
  scan();
  const Rows during_scan = fts_rows();
  ASSERT_EQ(during_scan.size(), 3u);
  for (const auto& id : rows("SELECT id FROM notes")) {
    auto synced = fts::sync_note(pool(), id.front());
    ASSERT_TRUE(synced) << synced.error().message();
  }
  EXPECT_EQ(fts_rows(), during_scan);

  // A note whose file changes is written again in a later batch: its row follows.
  write_note("Plan.md", "# Plan\n\nGoodbye\n");
  EXPECT_EQ(scan().updated, 1u);
  EXPECT_EQ(scalar("SELECT f.body FROM notes_fts f JOIN notes_fts_map m ON m.rowid = f.rowid JOIN notes n ON n.id = "
                   "m.note_id WHERE n.path = 'Plan.md'"),
            " Plan # Plan Goodbye");
}

// After a failed note the batch is written again with savepoints and its full-text
// rows are written together before the commit, in the order of their numbers.
TEST_F(IndexerBatchTest, BatchWrittenAgainKeepsNumbersAndFullTextRows) {
  for (int i = 0; i < 6; ++i) write_note("n" + std::to_string(i) + ".md", "first text " + std::to_string(i));
  scan();
  const Rows numbers = rows("SELECT m.rowid, n.path FROM notes_fts_map m JOIN notes n ON n.id = m.note_id ORDER BY 1");
  exec("CREATE TRIGGER boom BEFORE INSERT ON tags WHEN NEW.tag = 'fail' BEGIN SELECT RAISE(ABORT, 'boom'); END");
  for (int i = 5; i >= 0; --i) write_note("n" + std::to_string(i) + ".md", "second text " + std::to_string(i));
  write_note("n3.md", "second text 3 #fail");
  write_note("new.md", "a new note");
  write_note("newer.md", "another new note");
  auto report = scan();
  EXPECT_EQ(report.updated, 5u);
  EXPECT_EQ(report.inserted, 2u);
  ASSERT_EQ(report.errors.size(), 1u);

  Rows after = rows("SELECT m.rowid, n.path FROM notes_fts_map m JOIN notes n ON n.id = m.note_id ORDER BY 1");
  ASSERT_EQ(after.size(), numbers.size() + 2);
  EXPECT_EQ(Rows(after.begin(), after.begin() + static_cast<std::ptrdiff_t>(numbers.size())), numbers);
  const Rows during_scan = fts_rows();
  for (const auto& row : during_scan) {
    const bool failed = row[0] == "n3.md";
    EXPECT_NE(row[2].find(failed ? "first" : row[0].rfind("new", 0) == 0 ? "new" : "second"), std::string::npos)
        << row[0] << ": " << row[2];
  }
  for (const auto& id : rows("SELECT id FROM notes")) ASSERT_TRUE(fts::sync_note(pool(), id.front()));
  EXPECT_EQ(fts_rows(), during_scan);
}

// A statement failing half way through one path of a re-indexing batch: that note
// keeps its previous rows, the other notes of the batch are written completely.
TEST_F(IndexerBatchTest, ReindexPathsFailureHalfWayThroughANoteKeepsItsPreviousState) {
  for (const char* name : {"a", "b", "c", "d"}) write_note(std::string(name) + ".md", std::string("old ") + name + " #keep");
  scan();
  const Rows c_before = rows(
      "SELECT n.content_hash, c.content_hash, t.tag FROM notes n JOIN chunks c ON c.note_id = n.id AND c.deleted_at IS "
      "NULL JOIN tags t ON t.note_id = n.id WHERE n.path = 'c.md'");
  const Rows fts_before = fts_rows();
  exec("CREATE TRIGGER boom BEFORE INSERT ON tags WHEN NEW.tag = 'fail' BEGIN SELECT RAISE(ABORT, 'boom'); END");
  for (const char* name : {"a", "b", "d"}) write_note(std::string(name) + ".md", std::string("new ") + name + " #ok");
  write_note("c.md", "new c #fail");
  write_note("e.md", "new e [[a]]");

  vantorel_storage::watcher::VaultChanges changes;
  changes.inserted = {"e.md"};
  changes.updated = {"a.md", "b.md", "c.md", "d.md"};
  auto applied = indexer::reindex_paths(pool(), vault_, {}, changes);
  ASSERT_TRUE(applied) << applied.error().message();

  EXPECT_EQ(rows("SELECT n.content_hash, c.content_hash, t.tag FROM notes n JOIN chunks c ON c.note_id = n.id AND "
                 "c.deleted_at IS NULL JOIN tags t ON t.note_id = n.id WHERE n.path = 'c.md'"),
            c_before);
  EXPECT_EQ(rows("SELECT path, tag FROM notes n JOIN tags t ON t.note_id = n.id ORDER BY path"),
            (Rows{{"a.md", "ok"}, {"b.md", "ok"}, {"c.md", "keep"}, {"d.md", "ok"}}));
  const Rows fts_after = fts_rows();
  ASSERT_EQ(fts_after.size(), 5u);
  EXPECT_EQ(fts_after[2], fts_before[2]) << "c.md keeps its full-text row";
  for (const std::size_t i : {0u, 1u, 3u, 4u}) EXPECT_EQ(fts_after[i][2].rfind(" new ", 0), 0u) << fts_after[i][0];
  EXPECT_EQ(scalar("SELECT count(*) FROM links l JOIN notes n ON n.id = l.source_id WHERE n.path = 'e.md' AND "
                   "l.target_id IS NOT NULL"),
            "1");
}

class LinkTablesTest : public testing::VaultDbTest {
 protected:
  void note(const std::string& id, const std::string& path, const std::string& title,
            const std::optional<std::string>& fmid = std::nullopt) {
    auto lease = pool().acquire();
    ASSERT_TRUE((*lease)->execute(
        "INSERT INTO notes (id, path, title, frontmatter_id, content_hash) VALUES (?, ?, ?, ?, 'h')", id, path, title,
        fmid));
  }
  void alias(const std::string& id, const std::string& alias, const std::string& lc) {
    auto lease = pool().acquire();
    ASSERT_TRUE(
        (*lease)->execute("INSERT INTO note_aliases (note_id, alias, alias_lc) VALUES (?, ?, ?)", id, alias, lc));
  }
  void link(const std::string& text) {
    auto lease = pool().acquire();
    ASSERT_TRUE(
        (*lease)->execute("INSERT INTO links (source_id, target_text, link_type) VALUES ('S', ?, 'wikilink')", text));
  }
  std::string target(const std::string& text) {
    return scalar("SELECT ifnull(target_id, '-') FROM links WHERE target_text = '" + text + "'");
  }
};

// Which row wins when several notes share a key, for each table of the full pass.
TEST_F(LinkTablesTest, RulesForNotesSharingAKey) {
  note("S", "src.md", "source");
  note("T1", "t1.md", "Same Title");
  note("T2", "t2.md", "same title");
  note("F1", "f1.md", "f1", std::string("fm"));
  note("F2", "f2.md", "f2", std::string("fm"));
  note("M1", "x/Plan.markdown", "p1");
  note("M2", "x/Plan.md", "p2");
  note("E", "e.md", "\xC3\x89TUDE");  // ÉTUDE
  note("U", "u.md", "unused title");
  note("A1", "a1.md", "a1");
  note("A2", "a2.md", "a2");
  alias("A1", "Nick", "nick");
  alias("A2", "NICK", "nick");
  for (const char* text : {"SAME title", "fm", "x/Plan", "Plan", "\xC3\xA9tude", "NICK#part", "nobody", "#only"}) {
    link(text);
  }
  auto done = indexer::resolve_link_targets(pool());
  ASSERT_TRUE(done) << done.error().message();

  const struct {
    const char* text;
    const char* target;
  } cases[] = {
      {"SAME title", "T1"},    // title: the first row read keeps the entry
      {"fm", "F2"},            // front-matter id: a later row replaces an earlier one
      {"x/Plan", "M2"},        // stem: a later row replaces an earlier one
      {"Plan", "M2"},          // file name: the shorter path
      {"\xC3\xA9tude", "E"},   // titles are lower-cased in full, not only ASCII
      {"NICK#part", "A1"},     // alias: the first row read keeps the entry
      {"nobody", "-"},
      {"#only", "-"},
  };
  for (const auto& c : cases) EXPECT_EQ(target(c.text), c.target) << c.text;
}

}  // namespace
}  // namespace vantorel_core
