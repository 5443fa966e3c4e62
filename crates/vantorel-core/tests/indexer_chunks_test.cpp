// Tests of the indexer's chunk rows: unchanged text keeps its entries, changed text is queued
#include <gtest/gtest.h>

#include "db_fixture.hpp"
#include "vantorel_core/chunking.hpp"
#include "vantorel_core/indexer.hpp"

namespace vantorel_core {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// Calls the chunk indexer directly on bodies given as strings, with no vault files. Chunks belong
// to a note, while embedding entries are keyed by content hash and can be shared, which is why
// there are two notes.
class IndexerChunksTest : public testing::VaultDbTest {
 protected:
  void SetUp() override {
    VaultDbTest::SetUp();
    exec("INSERT INTO notes (id, path, content_hash) VALUES ('A', 'a.md', 'h'), ('B', 'b.md', 'h')");
  }
  // Only the body is filled in; the other parsed fields keep their defaults. Calling it again for
  // the same id re-indexes that note.
  void cut(const char* id, const char* title, const std::string& body) {
    parser::ParsedNote note;
    note.body = body;
    auto done = indexer::index_chunks(pool(), id, title, note);
    ASSERT_TRUE(done) << done.error().message();
  }
  std::string live(const char* id) {
    return scalar(std::string("SELECT count(*) FROM chunks WHERE deleted_at IS NULL AND note_id = '") + id + "'");
  }
  // Includes updated_at, so an entry that was rewritten with the same text would still show as
  // changed.
  Rows entries() { return rows("SELECT content_hash, status, updated_at, title FROM chunk_embeddings ORDER BY content_hash"); }
};

const std::string kTwoSections = "# One\nfirst paragraph\n# Two\nsecond paragraph\n";

TEST_F(IndexerChunksTest, SameBodyAgainKeepsEveryEntryAsItWas) {
  cut("A", "Plan", kTwoSections);
  // These values differ from those of a freshly queued entry, so any rewrite by the second cut
  // would be visible in the comparison.
  exec("UPDATE chunk_embeddings SET status = 'active', dim = 1, vec = x'00000000', updated_at = 5");
  const Rows before = entries();
  const auto old_ids = rows("SELECT id FROM chunks WHERE deleted_at IS NULL ORDER BY chunk_idx");
  cut("A", "Plan", kTwoSections);
  EXPECT_EQ(entries(), before);
  EXPECT_EQ(live("A"), "2");
  EXPECT_EQ(scalar("SELECT count(*) FROM chunks WHERE deleted_at IS NOT NULL"), "2");
  // Re-indexing retires the old chunk rows and inserts new ones, even for the same text: two live
  // rows, two deleted ones, and new ids. Only the embedding entries survive untouched, so chunk
  // ids must not be used as lasting keys.
  EXPECT_NE(rows("SELECT id FROM chunks WHERE deleted_at IS NULL ORDER BY chunk_idx"), old_ids);
  // Line numbers start at 1 and both ends are included; the heading line belongs to its chunk.
  EXPECT_EQ(rows("SELECT chunk_type, heading_path, start_line, end_line, parent_chunk_id, code_language FROM chunks "
                 "WHERE deleted_at IS NULL ORDER BY chunk_idx"),
            (Rows{{"Prose", "One", "1", "2", "NULL", "NULL"}, {"Prose", "Two", "3", "4", "NULL", "NULL"}}));
}

TEST_F(IndexerChunksTest, ChangedParagraphQueuesOnlyItsChunk) {
  cut("A", "Plan", kTwoSections);
  cut("B", "Plan", "# Two\nsecond paragraph\n");  // shares the second chunk's entry
  // With both entries active, whatever is pending after the edit was queued by that edit.
  exec("UPDATE chunk_embeddings SET status = 'active'");
  EXPECT_EQ(scalar("SELECT count(*) FROM chunk_embeddings"), "2");

  cut("A", "Plan", "# One\nfirst paragraph, edited\n# Two\nsecond paragraph changed too\n");
  // The old first chunk's entry is gone; the old second chunk's entry stays for B.
  EXPECT_EQ(rows("SELECT status, count(*) FROM chunk_embeddings GROUP BY status ORDER BY status"),
            (Rows{{"active", "1"}, {"pending", "2"}}));
  // An empty body yields no chunks. Of the three entries, the active one was held only by B now,
  // so two remain.
  cut("B", "Plan", "");
  EXPECT_EQ(live("B"), "0");
  EXPECT_EQ(scalar("SELECT count(*) FROM chunk_embeddings"), "2") << "B's entry went with its last live chunk";
}

TEST_F(IndexerChunksTest, SharedAndRepeatedTextsHaveOneEntry) {
  // The heading is repeated as well, because the heading path is part of the embedded text; under
  // different headings the two chunks would hash differently.
  cut("A", "Plan", "# H\nsame\n# H\nsame\n");
  EXPECT_EQ(live("A"), "2");
  EXPECT_EQ(scalar("SELECT count(DISTINCT content_hash) FROM chunks"), "1");
  EXPECT_EQ(scalar("SELECT count(*) FROM chunk_embeddings"), "1");
  // The embedded text is the heading path, a blank line, then the chunk's source with its own
  // heading line.
  EXPECT_EQ(scalar("SELECT text FROM chunk_embeddings"), "H\n\n# H\nsame");

  // A failed entry is not queued again when its text comes back.
  exec("UPDATE chunk_embeddings SET status = 'failed'");
  cut("B", "Plan", "# H\nsame\n# H\nsame\n");
  EXPECT_EQ(rows("SELECT status FROM chunk_embeddings"), (Rows{{"failed"}}));
}

TEST_F(IndexerChunksTest, TitleIsPartOfTheHashAndStoredVerbatim) {
  cut("A", "", "body");
  EXPECT_EQ(rows("SELECT title, text FROM chunk_embeddings"), (Rows{{"", "body"}}));
  // An empty title is hashed as "none", though the title column stores the empty string. A new
  // title therefore changes the hash and queues a new entry, even when the body is the same.
  EXPECT_EQ(scalar("SELECT content_hash FROM chunks WHERE deleted_at IS NULL"),
            indexer::sha256_hex("title: none | text: body"));
  cut("A", "Renamed", "body");
  EXPECT_EQ(rows("SELECT title FROM chunk_embeddings"), (Rows{{"Renamed"}})) << "the old title's entry is gone";
}

// A new note's chunks are written several rows per statement: for any number of
// chunks, with texts repeated within and across statements, the rows are those of
// writing them one by one (index_chunks on a note that has none).
TEST_F(IndexerChunksTest, NewNoteRowsMatchThoseOfTheGeneralPath) {
  // Section texts repeat after seven, so 8 sections are the first case with a repeated text, and
  // 20 sections still give 7 distinct entries.
  for (const int sections : {1, 8, 9, 20}) {
    SCOPED_TRACE(sections);
    exec("DELETE FROM chunks");
    exec("DELETE FROM chunk_embeddings");
    std::string body;
    for (int s = 0; s < sections; ++s) body += "# H" + std::to_string(s % 7) + "\ntext " + std::to_string(s % 7) + "\n";
    const auto chunks = chunking::chunk_note(body, "Plan");
    ASSERT_EQ(chunks.size(), static_cast<std::size_t>(sections));
    {
      auto lease = pool().acquire();
      ASSERT_TRUE(lease);
      // Works on the caller's connection. The enclosing block ends the lease before cut takes one
      // of its own from the pool.
      auto done = indexer::insert_chunk_rows(**lease, "B", "Plan", chunks);
      ASSERT_TRUE(done) << done.error().message();
    }
    // Runs after B's rows are in, so the entries it needs already exist and are kept; the entry
    // checks below thus cover what insert_chunk_rows wrote.
    cut("A", "Plan", body);
    // Leaves out the chunk id and the note id, which differ between the two notes by nature.
    const char* kRows =
        "SELECT chunk_idx, chunk_type, content_hash, content_preview, heading_path, start_line, end_line, start_byte, "
        "end_byte, token_count, deleted_at FROM chunks WHERE note_id = '%s' ORDER BY chunk_idx";
    auto of = [&](const char* id) {
      std::string sql(kRows);
      sql.replace(sql.find("%s"), 2, id);
      return rows(sql);
    };
    EXPECT_EQ(of("B"), of("A"));
    EXPECT_EQ(scalar("SELECT count(*) FROM chunk_embeddings"), std::to_string(std::min(sections, 7)));
    EXPECT_EQ(scalar("SELECT count(*) FROM chunk_embeddings WHERE status = 'pending' AND title = 'Plan' AND "
                     "model_version = 'embeddinggemma-300m-q4'"),
              std::to_string(std::min(sections, 7)));
  }
}

}  // namespace
}  // namespace vantorel_core
