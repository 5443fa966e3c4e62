// The scan prepares notes on several threads: its rows must equal those of a scan that
// runs on one thread.
#include <tbb/task_arena.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "db_fixture.hpp"
#include "vantorel_core/fts.hpp"
#include "vantorel_core/indexer.hpp"

namespace vantorel_core {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// The vault on disk stays the same through the whole test, while the database is thrown away and
// rebuilt between the two first scans. That way a difference between two snapshots can only come
// from the scan and not from its input.
class IndexerParallelScanTest : public testing::VaultDbTest {
 protected:
  void write_vault() const {
    for (int i = 0; i < 150; ++i) {
      const std::string n = std::to_string(i);
      std::string text;
      if (i % 3 == 0) text += "---\ntags: [t" + std::to_string(i % 5) + "]\naliases: [Alias " + n + "]\n---\n";
      // 7 and 150 share no factor, so the link targets are a permutation of the 150 note numbers:
      // note 1 links to 7, note 22 to 154 % 150 = 4. Links therefore point both to notes written
      // earlier and to notes written later.
      text += "# Note " + n + "\n\nSee [[Note " + std::to_string((i * 7) % 150) + "]] and ![[pic.png]].\n\n";
      if (i % 4 == 1) text += "| a | b |\n|---|---|\n| [[Note " + std::to_string(i / 2) + "\\|label]] | x |\n\n";
      if (i % 5 == 2) text += "東京タワーに行きました。 Заметка о поиске.\n\n";
      for (int s = 0; s < i % 6; ++s) text += "## Part " + std::to_string(s) + "\n\nthe text of part #tag" + n + " ^b" + n + "\n\n";
      // Clearing comes after all the pieces are joined, so the nine multiples of 17 from 0 to 136
      // lose their front matter, tags and links too.
      if (i % 17 == 0) text.clear();  // no chunk at all
      write_note("f" + std::to_string(i % 9) + "/Note " + n + ".md", text);
    }
    // Two notes with one text give the same content hash from two files, which separate threads
    // may prepare at the same moment.
    write_note("dup.md", "same text");
    write_note("dup2.md", "same text");
    // The byte 0xFF cannot occur in UTF-8, so this note is the one error the test expects from a
    // scan.
    write_note("bad.md", std::string("\xff\xfe not utf-8"));
    vantorel_testing::write_file(vault_ / "img/pic.png", "png");
  }

  // Every row the scan writes, with note ids replaced by paths (ids are random).
  Rows snapshot() const {
    Rows all;
    // Each query that can return several rows has an ORDER BY, since SQLite promises no order
    // without one. The full-text query also returns the rowid, so the order in which rowids are
    // handed out must match as well. The integrity check stays last because the test reads its
    // result with back().
    for (const char* sql : {
             "SELECT path, frontmatter_id, title, content_hash, word_count, created_at, updated_at, frontmatter_json, "
             "excerpt, cover_url, starred, locked, deleted_at FROM notes ORDER BY path",
             "SELECT n.path, c.chunk_idx, c.chunk_type, c.content_hash, c.content_preview, c.heading_path, "
             "c.start_line, c.end_line, c.start_byte, c.end_byte, c.token_count, c.deleted_at FROM chunks c JOIN notes "
             "n ON n.id = c.note_id ORDER BY 1, 2",
             "SELECT content_hash, text, title, model_version, status FROM chunk_embeddings ORDER BY content_hash",
             "SELECT s.path, l.target_text, l.link_type, t.path FROM links l JOIN notes s ON s.id = l.source_id LEFT "
             "JOIN notes t ON t.id = l.target_id ORDER BY 1, 2, 3",
             "SELECT n.path, t.tag FROM tags t JOIN notes n ON n.id = t.note_id ORDER BY 1, 2",
             "SELECT n.path, a.alias FROM note_aliases a JOIN notes n ON n.id = a.note_id ORDER BY 1, 2",
             "SELECT n.path, b.block_id FROM note_blocks b JOIN notes n ON n.id = b.note_id ORDER BY 1, 2",
             "SELECT m.rowid, n.path, f.title, f.body, f.tags FROM notes_fts f JOIN notes_fts_map m ON m.rowid = "
             "f.rowid JOIN notes n ON n.id = m.note_id ORDER BY m.rowid",
             "PRAGMA integrity_check",
         }) {
      for (auto& row : rows(sql)) all.push_back(std::move(row));
    }
    return all;
  }

  void fresh_database() {
    // The pool goes before its files do, and the -wal and -shm files go with meta.db, because
    // SQLite would otherwise find a log beside a new database that it does not belong to.
    pool_.reset();
    for (const char* name : {"meta.db", "meta.db-wal", "meta.db-shm"}) std::filesystem::remove(workspace_dir_ / name);
    auto pool = db::open_pool(workspace_dir_);
    ASSERT_TRUE(pool) << pool.error().message();
    pool_.emplace(std::move(*pool));
    ASSERT_TRUE(db::migrate(*pool_));
  }

  indexer::ScanReport scan() const {
    auto report = indexer::full_scan(pool(), vault_);
    EXPECT_TRUE(report) << (report ? "" : report.error().message());
    return report ? *report : indexer::ScanReport{};
  }
};

TEST_F(IndexerParallelScanTest, RowsEqualThoseOfASingleThreadedScan) {
  write_vault();
  indexer::ScanReport single_report;
  // An arena of one slot leaves the calling thread no workers, so parallel loops started inside
  // execute() run on that thread alone. The later scans run outside it, in the default arena.
  tbb::task_arena one_thread(1);
  one_thread.execute([&] { single_report = scan(); });
  const Rows single = snapshot();
  ASSERT_EQ(single.back(), std::vector<std::string>{"ok"});

  fresh_database();
  const indexer::ScanReport parallel_report = scan();
  EXPECT_EQ(snapshot(), single);
  EXPECT_EQ(parallel_report.inserted, single_report.inserted);
  EXPECT_EQ(parallel_report.errors, single_report.errors);
  EXPECT_EQ(parallel_report.errors.size(), 1u);

  // A second scan over the same files: every note unchanged, rows as they were.
  const indexer::ScanReport again = scan();
  // The unreadable note is in neither number: it was reported as an error and not counted as
  // inserted.
  EXPECT_EQ(again.unchanged, parallel_report.inserted);
  EXPECT_EQ(again.inserted + again.updated + again.deleted, 0u);
  EXPECT_EQ(snapshot(), single);

  // The scan writes full-text bodies from the chunks it cut; rebuilding every row from
  // the stored chunk texts must give the same rows.
  auto rebuilt = fts::backfill_if_needed(pool());
  ASSERT_TRUE(rebuilt) << rebuilt.error().message();
  EXPECT_EQ(snapshot(), single);
}

}  // namespace
}  // namespace vantorel_core
