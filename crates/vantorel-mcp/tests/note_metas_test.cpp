// Tests of loading note metadata for the tool answers
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vantorel_core/db.hpp"
#include "vantorel_core/sqlite.hpp"
#include "vantorel_mcp/note_records.hpp"
#include "vantorel_testing/temp_home.hpp"

namespace vantorel_mcp::server {
namespace {

namespace db = vantorel_core::db;

// Runs the metadata loader against a real migrated database in a temporary home. SetUp opens the
// pool, migrates it and inserts two live notes and a trashed one with tags and links; the tests
// then fetch by id and pass the result to the JSON and list helpers. The tables must exist before
// the insert script runs, and the failure test later drops one of them to make the fetch fail.
class FetchNoteMetasTest : public vantorel_testing::TempHomeTest {
 protected:
  void SetUp() override {
    auto opened = db::open_pool(temp_home_.make_dir("workspace"));
    ASSERT_TRUE(opened);
    pool_.emplace(std::move(*opened));
    ASSERT_TRUE(db::migrate(*pool_));
    exec(R"sql(
      INSERT INTO notes (id, path, title, content_hash, word_count, created_at, updated_at, excerpt, starred, deleted_at)
      VALUES ('A', 'a/Alpha.md', 'Alpha', 'h1', 4294967297, 0, 1779753600000, 'first lines', 1, NULL),
             ('B', 'Beta.md', NULL, 'h2', NULL, NULL, NULL, NULL, 0, NULL),
             ('T', 'Trashed.md', 'Trashed', 'h3', 1, 1, 1, NULL, 0, 1000);
      INSERT INTO tags (note_id, tag) VALUES ('A', 'zeta'), ('A', 'Beta'), ('A', 'alpha'), ('T', 'gone');
      INSERT INTO links (source_id, target_id, target_text, link_type)
      VALUES ('B', 'A', 'Alpha', 'wikilink'), ('B', 'A', 'Alpha', 'embed'), ('T', 'A', 'a/Alpha', 'wikilink'),
             ('A', NULL, 'Missing', 'wikilink');
    )sql");
  }

  // A failed ASSERT here returns from this helper only; the calling test is marked as failed but
  // goes on.
  void exec(const std::string& sql) {
    auto done = db::with_connection(*pool_, [&](db::Connection& conn) { return conn.execute_script(sql); });
    ASSERT_TRUE(done) << done.error().message();
  }

  std::optional<db::Pool> pool_;
};

TEST_F(FetchNoteMetasTest, LiveNotesWithTagsAndBacklinks) {
  // T is trashed, "missing" has no row and A is asked for twice, so five ids give two entries.
  const std::vector<std::string> ids = {"B", "A", "T", "missing", "A"};
  const auto metas = fetch_note_metas(*pool_, ids);
  ASSERT_TRUE(metas);
  ASSERT_EQ(metas->size(), 2u);

  const NoteMeta& a = metas->at("A");
  EXPECT_EQ(a.path, "a/Alpha.md");
  // Tags sort by byte value, so the capital B (0x42) comes before the small a (0x61).
  EXPECT_EQ(a.tags, (std::vector<std::string>{"Beta", "alpha", "zeta"}));
  EXPECT_EQ(a.backlink_count, 3);  // a wikilink and an embed from B, and a link from a trashed note
  // The stored count is 4294967297, which is 2^32 + 1, so 1 is left.
  EXPECT_EQ(a.word_count, 1);      // low 32 bits
  EXPECT_TRUE(a.starred);

  const NoteMeta& b = metas->at("B");
  // B's NULL columns become empty texts and zeros, and a zero instant prints as the epoch.
  EXPECT_EQ(to_wire(note_to_json(b)),
            R"({"path":"Beta.md","title":"","excerpt":"","tags":[],"created_at":"1970-01-01T00:00:00Z",)"
            R"("updated_at":"1970-01-01T00:00:00Z","word_count":0,"backlink_count":0,"starred":false})");

  EXPECT_EQ(note_list_from_ids(ids, *metas).size(), 3u);  // B, A, A
  const std::vector<std::pair<std::string, float>> ranked = {{"T", 0.9f}, {"A", 0.5f}};
  // T ranks first but has no entry in the map, so it is skipped and A becomes element 0.
  EXPECT_EQ(to_wire(note_list_from_ranked(ranked, *metas)[0]["similarity"]), "0.5");

  EXPECT_TRUE(fetch_note_metas(*pool_, std::vector<std::string>{})->empty());
}

TEST_F(FetchNoteMetasTest, DatabaseFailureIsAnInternalError) {
  exec("DROP TABLE tags;");
  const auto metas = fetch_note_metas(*pool_, std::vector<std::string>{"A"});
  ASSERT_FALSE(metas);
  EXPECT_EQ(metas.error().code, -32603);
  EXPECT_TRUE(metas.error().message.starts_with("db: sqlite error: ")) << metas.error().message;
  EXPECT_NE(metas.error().message.find("no such table: tags"), std::string::npos) << metas.error().message;
}

}  // namespace
}  // namespace vantorel_mcp::server
