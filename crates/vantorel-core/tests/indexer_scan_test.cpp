// Tests of the full scan: what it inserts, updates and deletes, walk rules, titles and covers
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "db_fixture.hpp"
#include "vantorel_core/indexer.hpp"

namespace vantorel_core {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// Each test writes files into the vault, scans, and then reads the tables with plain SQL, so the
// checks cover the stored rows as well as the counts in the report.
class IndexerScanTest : public testing::VaultDbTest {
 protected:
  // A failed scan marks the test as failed but does not stop it; the caller then gets an empty
  // report. Tests that expect the scan itself to fail call full_scan directly.
  indexer::ScanReport scan() {
    auto report = indexer::full_scan(pool(), vault_);
    EXPECT_TRUE(report) << (report ? "" : report.error().message());
    return report ? *report : indexer::ScanReport{};
  }

  // Everything a scan may write, apart from the fingerprint's time.
  Rows snapshot() {
    // Ids and times are compared as stored, which works because both snapshots come from the same
    // database. A note that was needlessly rewritten under a new id or time would show up as a
    // difference.
    Rows all;
    for (const char* sql :
         {"SELECT * FROM notes ORDER BY id", "SELECT * FROM chunks ORDER BY id",
          "SELECT content_hash, status, updated_at, title FROM chunk_embeddings ORDER BY content_hash",
          "SELECT * FROM links ORDER BY source_id, target_text", "SELECT * FROM tags ORDER BY note_id, tag",
          "SELECT * FROM note_aliases ORDER BY note_id", "SELECT * FROM notes_fts_map ORDER BY rowid",
          "SELECT key, value FROM app_meta ORDER BY key"}) {
      for (auto& row : rows(sql)) all.push_back(std::move(row));
    }
    return all;
  }

  std::string note_value(const std::string& column, const std::string& path) {
    // The filter on deleted_at matters because a path can have several rows: a file that was
    // removed and came back has a retired row beside its live one.
    return scalar("SELECT " + column + " FROM notes WHERE path = '" + path + "' AND deleted_at IS NULL");
  }
};

// The numbers go in the order inserted, updated, unchanged, deleted. A note that failed is in none
// of them, so tests with errors check those separately.
void expect_counts(const indexer::ScanReport& r, std::uint32_t ins, std::uint32_t upd, std::uint32_t unch,
                   std::uint32_t del) {
  EXPECT_EQ(r.inserted, ins);
  EXPECT_EQ(r.updated, upd);
  EXPECT_EQ(r.unchanged, unch);
  EXPECT_EQ(r.deleted, del);
}

TEST_F(IndexerScanTest, PlanHelloWorldGivesOneChunkAndOneQueuedText) {
  write_note("Plan.md", "Hello world");
  auto report = scan();
  expect_counts(report, 1, 0, 0, 0);
  EXPECT_TRUE(report.errors.empty());
  // The title comes from the file name and the hash from the file's text. A note without front
  // matter stores the JSON text null, which is not the SQL NULL that the helper prints as NULL
  // further down.
  EXPECT_EQ(rows("SELECT title, content_hash, word_count, frontmatter_json FROM notes"),
            (Rows{{"Plan", "64ec88ca00b268e5ba1a35678a1b5316d212f4f366b2477232534a8aeca37f3c", "2", "null"}}));
  // The chunk's hash differs from the note's although the note has just this one chunk, so the two
  // columns cannot stand in for each other.
  EXPECT_EQ(rows("SELECT chunk_type, chunk_idx, content_hash FROM chunks WHERE deleted_at IS NULL"),
            (Rows{{"Prose", "0", "d6c746ecde4e96477ca8d6e69b10746087739d900226e85f76cdb25135299b93"}}));
  // A queued text has its model name from the start, while dim and vec stay NULL as long as the
  // status is pending.
  EXPECT_EQ(rows("SELECT text, title, model_version, status, dim, vec FROM chunk_embeddings"),
            (Rows{{"Hello world", "Plan", "embeddinggemma-300m-q4", "pending", "NULL", "NULL"}}));
  // The fingerprint is stored even when the vault holds no image; it is the value that the helper
  // test below expects for an empty map.
  EXPECT_EQ(scalar("SELECT value FROM app_meta WHERE key = 'image_basenames_fp'"),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST_F(IndexerScanTest, ReportsInsertedUpdatedUnchangedAndDeletedAcrossScans) {
  write_note("a.md", "# A\nlinks to [[b]] #one");
  write_note("b.md", "B text");
  write_note("c.md", "C text");
  expect_counts(scan(), 3, 0, 0, 0);
  EXPECT_EQ(scalar("SELECT count(*) FROM notes_fts"), "3");

  const Rows before = snapshot();
  auto second = scan();
  expect_counts(second, 0, 0, 3, 0);
  EXPECT_EQ(snapshot(), before) << "an unchanged vault is scanned without writes";

  // Both ids are read before the files change: b.md will have no live row afterwards, so its old
  // row can then be found by id only.
  const std::string a_id = note_value("id", "a.md");
  const std::string b_id = note_value("id", "b.md");
  write_note("a.md", "# A\nnow links to [[c]] #two");
  std::filesystem::remove(vault_ / "b.md");
  write_note("d.md", "D text");
  auto third = scan();
  // One of each: d.md is new, a.md has a new text, c.md is untouched and b.md is gone.
  expect_counts(third, 1, 1, 1, 1);
  EXPECT_EQ(note_value("id", "a.md"), a_id) << "a changed note keeps its id";
  EXPECT_EQ(rows("SELECT tag FROM tags WHERE note_id = '" + a_id + "'"), (Rows{{"two"}}));
  // The second column compares the target's id with that of c.md, so 1 shows that the link was
  // resolved and not merely stored as text. The single row shows that the old link to b is gone.
  EXPECT_EQ(rows("SELECT target_text, target_id = (SELECT id FROM notes WHERE path = 'c.md') FROM links WHERE "
                 "source_id = '" + a_id + "'"),
            (Rows{{"c", "1"}}));
  // Removal is a mark on the note and its chunks, whose rows stay in the tables, but the full-text
  // row is really taken out.
  EXPECT_EQ(scalar("SELECT deleted_at IS NOT NULL FROM notes WHERE id = '" + b_id + "'"), "1");
  EXPECT_EQ(scalar("SELECT count(*) FROM chunks WHERE note_id = '" + b_id + "' AND deleted_at IS NULL"), "0");
  EXPECT_EQ(scalar("SELECT count(*) FROM notes_fts f JOIN notes_fts_map m ON m.rowid = f.rowid WHERE m.note_id = '" +
                   b_id + "'"),
            "0");

  // A file that comes back at the same path is a new note.
  write_note("b.md", "B text");
  // The three unchanged notes are a.md, c.md and d.md. The retired row of b.md is not revived,
  // even though path and text are the same as before.
  expect_counts(scan(), 1, 0, 3, 0);
  EXPECT_NE(note_value("id", "b.md"), b_id);

  // An empty vault retires everything.
  for (const char* name : {"a.md", "b.md", "c.md", "d.md"}) std::filesystem::remove(vault_ / name);
  expect_counts(scan(), 0, 0, 0, 4);
  EXPECT_EQ(scalar("SELECT count(*) FROM notes WHERE deleted_at IS NULL"), "0");
}

// The files cover what the walk takes and what it passes over. Extensions match in any letter case
// and files with a leading dot are taken, but folders with a leading dot are not entered and
// symbolic links are not followed.
TEST_F(IndexerScanTest, WalkRulesAndTitles) {
  write_note("Notes/Idea.MD", "x");
  write_note("Notes/idea.markdown", "y");
  write_note(".hidden.md", "h");
  // A name that is only a dot and letters counts as a stem without an extension, as in
  // std::filesystem, so this file is not a note.
  write_note(".md", "no extension");
  write_note(".obsidian/x.md", "settings");
  write_note(".trash/old.md", "trashed");
  write_note("sub/.scratch.md", "s");
  write_note("readme.txt", "not a note");
  // The link's target is itself a note in the vault; following the link would store the same text
  // under a second path.
  std::filesystem::create_symlink(vault_ / "Notes/Idea.MD", vault_ / "link.md");
  std::filesystem::create_directories(temp_home_.root() / "outside");
  vantorel_testing::write_file(temp_home_.root() / "outside/o.md", "outside");
  std::filesystem::create_directory_symlink(temp_home_.root() / "outside", vault_ / "linked-folder");

  auto report = scan();
  // Skipped entries are passed over silently; they are not errors.
  EXPECT_TRUE(report.errors.empty());
  EXPECT_EQ(rows("SELECT path, title FROM notes ORDER BY path"),
            (Rows{{".hidden.md", ".hidden"}, {"Notes/Idea.MD", "Idea.MD"}, {"Notes/idea.markdown", "idea"},
                  {"sub/.scratch.md", ".scratch"}}));
}

TEST(IndexerHelpersTest, TitlesPathsAndFingerprints) {
  // Endings of .md come off first, repeatedly, and .markdown after them. So x.markdown.md loses
  // both, while x.md.markdown does not end in .md at first, loses only .markdown and stays x.md.
  const std::pair<const char*, const char*> titles[] = {
      {"a/b/Plan.md", "Plan"}, {"x.md.md", "x"},       {"x.markdown.md", "x"}, {"x.md.markdown", "x.md"},
      {"Plan.MD", "Plan.MD"},  {"idea.markdown", "idea"}, {"noext", "noext"},  {"", ""},
  };
  for (const auto& [path, title] : titles) EXPECT_EQ(indexer::derive_title_from_path(path), title) << path;

  // A .. removes the part before it: in a/./b//../c the dot and the empty part vanish, b is
  // cancelled, and a/c is left. At the top there is nothing to remove, so ../../x.png becomes
  // x.png and no result leads out of the vault.
  const std::pair<const char*, const char*> paths[] = {
      {"a/./b//../c", "a/c"}, {"../../x.png", "x.png"}, {"/a/b/", "a/b"}, {"", ""}, {"a/..", ""},
  };
  for (const auto& [in, out] : paths) EXPECT_EQ(indexer::normalize_vault_path(in), out) << in;

  EXPECT_EQ(indexer::image_basenames_fingerprint({}),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  // The same two images entered in a different order must give the same fingerprint, or a scan
  // could take an unchanged set of images for a new one.
  indexer::ImageNameMap one{{"b.png", "x/b.png"}, {"a.png", "a.png"}};
  indexer::ImageNameMap two{{"a.png", "a.png"}, {"b.png", "x/b.png"}};
  EXPECT_EQ(indexer::image_basenames_fingerprint(one), indexer::image_basenames_fingerprint(two));
  // The hashed text has one line per image in key order: the key, a tab, the path and a line feed.
  // Changing this layout changes the fingerprint of each vault that has images.
  EXPECT_EQ(indexer::image_basenames_fingerprint(one), indexer::sha256_hex("a.png\ta.png\nb.png\tx/b.png\n"));
}

TEST(IndexerHelpersTest, ResolveCover) {
  using parser::TextRef;
  // Keys are lower-cased file names, while the path keeps the case it has on disk.
  const indexer::ImageNameMap images{{"cover.png", "img/Cover.PNG"}};
  struct Case {
    TextRef::Kind kind;
    const char* text;
    const char* note;
    std::optional<std::string> expected;
  };
  // A relative path starts at the note's folder: ../img/c.png in a/b/n.md goes from a/b up to a
  // and gives a/img/c.png. From n.md at the top the .. is dropped, which leaves img/c.png. A vault
  // path ignores the note's folder, a URL passes through as it is, and a bare file name is looked
  // up in lower case, giving no cover when the map lacks it.
  const Case cases[] = {
      {TextRef::Kind::Url, "https://x/y.png", "n.md", "https://x/y.png"},
      {TextRef::Kind::Relative, "../img/c.png", "a/b/n.md", "a/img/c.png"},
      {TextRef::Kind::Relative, "../img/c.png", "n.md", "img/c.png"},
      {TextRef::Kind::Relative, "c.png", "/n.md", "c.png"},
      {TextRef::Kind::VaultPath, "img/./c.png", "a/n.md", "img/c.png"},
      {TextRef::Kind::FileName, "Cover.PNG", "a/n.md", "img/Cover.PNG"},
      {TextRef::Kind::FileName, "missing.png", "a/n.md", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(indexer::resolve_cover(TextRef{c.kind, c.text}, c.note, images), c.expected) << c.text;
  }
  EXPECT_EQ(indexer::resolve_cover(std::nullopt, "n.md", images), std::nullopt);
}

TEST_F(IndexerScanTest, LabelledLinkInATableCellResolves) {
  write_note("Note.md", "target");
  // Inside a table cell the bar of a labelled link must be written with a backslash. The stored
  // target has to be Note without that backslash, or the link would find no note.
  write_note("Table.md", "| page | about |\n|---|---|\n| [[Note\\|label]] | x |\n");
  scan();
  // The LEFT JOIN keeps an unresolved link in the result with a NULL path, so a failure shows
  // which half went wrong, the text or the target.
  EXPECT_EQ(rows("SELECT l.target_text, t.path FROM links l JOIN notes s ON s.id = l.source_id LEFT JOIN notes t ON "
                 "t.id = l.target_id WHERE s.path = 'Table.md'"),
            (Rows{{"Note", "Note.md"}}));
}

TEST_F(IndexerScanTest, CoverFollowsImagesAddedLater) {
  write_note("a/b/n.md", "---\ncover: ../img/c.png\n---\nbody");
  write_note("named.md", "![[Cover.PNG]]");
  scan();
  // A relative cover is worked out from the paths alone: no image exists at a/img/c.png in this
  // test.
  EXPECT_EQ(note_value("cover_url", "a/b/n.md"), "a/img/c.png");
  EXPECT_EQ(note_value("cover_url", "named.md"), "NULL");

  vantorel_testing::write_file(vault_ / "pics/cover.png", "png");
  auto report = scan();
  // Neither text has changed, so both notes count as unchanged, and still the cover is filled in.
  // The cover of an embedded file name depends on the set of images as well as on the note's own
  // text.
  expect_counts(report, 0, 0, 2, 0);
  EXPECT_EQ(note_value("cover_url", "named.md"), "pics/cover.png");
}

TEST_F(IndexerScanTest, FrontMatterTimesAgainstTheFileTime) {
  // The stored update time is the later of the front matter's and the file's. The year 2999 is
  // beyond the file time and wins; 2001 in the other note is before it and loses.
  write_note("later.md", "---\nupdated: 2999-01-01\ncreated: 2001-02-03\n---\nx");
  write_note("earlier.md", "---\nupdated: 2001-01-01\n---\nx");
  scan();
  struct stat st {};
  ASSERT_EQ(stat((vault_ / "earlier.md").c_str(), &st), 0);
  // File times are kept as whole seconds times 1000, so the fraction of a second must be left out
  // of the expected value too.
  const std::string file_ms = std::to_string(static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000);
  EXPECT_EQ(note_value("updated_at", "later.md"), "32472144000000");
  // 2001-02-03 is read as midnight UTC, which is 981158400 seconds after the epoch. The creation
  // date is taken although it is older than the file.
  EXPECT_EQ(note_value("created_at", "later.md"), "981158400000");
  EXPECT_EQ(note_value("updated_at", "earlier.md"), file_ms);
  EXPECT_EQ(note_value("created_at", "earlier.md"), file_ms);
}

TEST_F(IndexerScanTest, UnreadableTextIsReportedAndLeavesTheOldRow) {
  write_note("bad.md", "good at first");
  scan();
  const std::string id = note_value("id", "bad.md");
  write_note("bad.md", std::string("broken \xFF\xFE text"));
  auto report = scan();
  // The failed note is in none of the four counts. Above all it is not deleted: its file is still
  // there, only its text cannot be read.
  expect_counts(report, 0, 0, 0, 0);
  ASSERT_EQ(report.errors.size(), 1u);
  EXPECT_EQ(report.errors[0], "reindex bad.md: io error: stream did not contain valid UTF-8");
  EXPECT_EQ(note_value("id", "bad.md"), id);
  // The hash remains that of the last text that was read, so it goes on describing the stored row
  // and not the broken file.
  EXPECT_EQ(note_value("content_hash", "bad.md"), indexer::sha256_hex("good at first"));
}

TEST_F(IndexerScanTest, NamesThatWouldShareOrLoseAStoredPathAreRefused) {
  // An e followed by a combining accent and the single character é are different names on disk,
  // but stored paths are in composed form, so both files claim the same row.
  write_note("Cafe\xCC\x81.md", "decomposed");  // NFD
  write_note("Caf\xC3\xA9.md", "composed");     // NFC: the same stored path
  write_note(std::string("bad\xFF.md"), "not utf-8");
  auto report = scan();
  // Which of the two files wins depends on the order of the walk, so the test checks only that
  // exactly one did. The message shows the composed path in either case.
  EXPECT_EQ(report.inserted, 1u);
  ASSERT_EQ(report.errors.size(), 2u);
  // Errors may come in any order. After sorting, the capital C of Café comes before the small b of
  // bad.
  std::sort(report.errors.begin(), report.errors.end());
  EXPECT_EQ(report.errors[0].rfind("reindex Caf\xC3\xA9.md: path already taken by ", 0), 0u) << report.errors[0];
  // The byte that is not UTF-8 appears in the message as U+FFFD, the replacement character. The
  // search with rfind at position 0 checks the beginning only, since what follows is not fixed
  // here.
  EXPECT_EQ(report.errors[1].rfind("reindex bad\xEF\xBF\xBD.md: invalid utf-8 in file: ", 0), 0u) << report.errors[1];
  EXPECT_EQ(scalar("SELECT count(*) FROM notes"), "1");
  // Stable across scans: the note indexed first stays, nothing is retired.
  auto again = scan();
  EXPECT_EQ(again.unchanged, 1u);
  EXPECT_EQ(again.deleted, 0u);
}

TEST_F(IndexerScanTest, FailedNoteKeepsItsPreviousStateUntilTheNextScan) {
  write_note("n.md", "first [[x]] #keep");
  scan();
  const std::string id = note_value("id", "n.md");
  const Rows chunks_before = rows("SELECT * FROM chunks ORDER BY id");
  // A statement in the middle of the note's steps fails; the other notes of the scan
  // are written all the same.
  exec("CREATE TRIGGER boom BEFORE INSERT ON tags WHEN NEW.tag = 'fail' BEGIN SELECT RAISE(ABORT, 'boom'); END");
  write_note("n.md", "second [[y]] #fail");
  write_note("other.md", "other text");
  auto report = scan();
  EXPECT_EQ(report.inserted, 1u);
  EXPECT_EQ(scalar("SELECT count(*) FROM notes_fts f JOIN notes_fts_map m ON m.rowid = f.rowid JOIN notes n ON "
                   "n.id = m.note_id WHERE n.path = 'other.md'"),
            "1");
  ASSERT_EQ(report.errors.size(), 1u);
  EXPECT_NE(report.errors[0].find("boom"), std::string::npos);
  // Chunks, tags, hash and links must all be those of the first text. A mixture, such as new
  // chunks beside old tags, would mean that the note's steps were not undone together.
  EXPECT_EQ(rows("SELECT * FROM chunks WHERE note_id = '" + id + "' ORDER BY id"), chunks_before);
  EXPECT_EQ(rows("SELECT tag FROM tags WHERE note_id = '" + id + "'"), (Rows{{"keep"}}));
  // The old hash is what makes the repair possible: had the new one been kept, the next scan would
  // find the file unchanged and leave the old links in place.
  EXPECT_EQ(note_value("content_hash", "n.md"), indexer::sha256_hex("first [[x]] #keep"));
  EXPECT_EQ(rows("SELECT target_text FROM links WHERE source_id = '" + id + "'"), (Rows{{"x"}}));

  exec("DROP TRIGGER boom");
  auto repaired = scan();
  EXPECT_EQ(repaired.updated, 1u) << "the failed note is not taken as unchanged";
  EXPECT_EQ(rows("SELECT target_text FROM links WHERE source_id = '" + id + "'"), (Rows{{"y"}}));
}

TEST_F(IndexerScanTest, ChunkerVersionChangeRechunksEveryNote) {
  auto first = indexer::ensure_chunker_version(pool());
  ASSERT_TRUE(first) << first.error().message();
  // True means that the stored version was missing or different and has been replaced; false means
  // that nothing had to be done.
  EXPECT_TRUE(*first) << "a new vault has no version yet";
  EXPECT_EQ(scalar("SELECT value FROM app_meta WHERE key = 'chunker_version'"), "2");
  auto second = indexer::ensure_chunker_version(pool());
  ASSERT_TRUE(second);
  EXPECT_FALSE(*second);

  write_note("a.md", "alpha");
  write_note("b.md", "# B\nbeta");
  scan();
  // The rows are made to look finished, so that the checks below show that completed vectors are
  // dropped too and their texts queued again.
  exec("UPDATE chunk_embeddings SET status = 'active', dim = 1, vec = x'00000000'");
  // 02 and "2 " would both equal 2 if read as numbers. They count as stale, so the version is
  // compared as exact text.
  for (const char* stale : {"1", "02", "2 "}) {
    SCOPED_TRACE(stale);
    exec(std::string("UPDATE app_meta SET value = '") + stale + "' WHERE key = 'chunker_version'");
    auto bumped = indexer::ensure_chunker_version(pool());
    ASSERT_TRUE(bumped);
    EXPECT_TRUE(*bumped);
    EXPECT_EQ(scalar("SELECT count(*) FROM chunks WHERE deleted_at IS NULL"), "0");
    EXPECT_EQ(scalar("SELECT count(*) FROM chunk_embeddings"), "0");
    EXPECT_EQ(scalar("SELECT value FROM app_meta WHERE key = 'chunker_version'"), "2");

    auto report = scan();
    // The files are the same, so the notes are unchanged, yet the scan cuts their chunks again
    // because no live ones are left.
    expect_counts(report, 0, 0, 2, 0);
    EXPECT_EQ(scalar("SELECT count(*) FROM chunks WHERE deleted_at IS NULL"), "2");
    EXPECT_EQ(scalar("SELECT count(*) FROM chunk_embeddings WHERE status = 'pending'"), "2");
  }
}

TEST_F(IndexerScanTest, ReindexEntryOutcomesAndRepairs) {
  write_note("n.md", "text");
  // The 4 is the length of the text in bytes. The last value is the file time in seconds and comes
  // back below as created_at in milliseconds, 1700000000000.
  indexer::ScannedFile file{"n.md", vault_ / "n.md", 4, 1700000000};
  auto inserted = indexer::reindex_entry(pool(), file, {}, {}, false);
  ASSERT_TRUE(inserted);
  EXPECT_EQ(inserted->kind, indexer::EntryOutcome::Kind::Inserted);
  EXPECT_EQ(inserted->note_id.size(), 26u);
  const std::string id = inserted->note_id;

  // Unchanged, with a wrong stored title and no live chunks: both repaired.
  exec("UPDATE notes SET title = 'Wrong'");
  exec("UPDATE chunks SET deleted_at = 1");
  // The map stands for what a scan has loaded from the database beforehand. It must agree with the
  // rows, so it carries the wrong title that was just written and the hash of the stored text.
  indexer::ExistingNotes existing{{"n.md", indexer::ExistingNote{std::nullopt, id, indexer::sha256_hex("text"),
                                                                 std::nullopt, std::string("Wrong")}}};
  auto unchanged = indexer::reindex_entry(pool(), file, existing, {}, false);
  ASSERT_TRUE(unchanged);
  EXPECT_EQ(*unchanged, indexer::EntryOutcome::unchanged());
  EXPECT_EQ(note_value("title", "n.md"), "n");
  EXPECT_EQ(scalar("SELECT count(*) FROM chunks WHERE deleted_at IS NULL"), "1");

  write_note("n.md", "changed");
  // The same file entry is passed again with its old size and time, although the text now has 7
  // bytes. The change is still found, since it is the hash of the text that decides.
  auto updated = indexer::reindex_entry(pool(), file, existing, {}, false);
  ASSERT_TRUE(updated);
  EXPECT_EQ(*updated, indexer::EntryOutcome::updated(id));
  EXPECT_EQ(note_value("created_at", "n.md"), "1700000000000");

  std::filesystem::remove(vault_ / "n.md");
  auto missing = indexer::reindex_entry(pool(), file, existing, {}, false);
  ASSERT_FALSE(missing);
  // A file that vanishes after it was listed is an error for this entry and not a deletion.
  EXPECT_EQ(missing.error().kind(), CoreError::Kind::Io);
}

TEST_F(IndexerScanTest, UnreadableFolderFailsTheScanAndWritesNothing) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
  write_note("a.md", "a");
  write_note("locked/b.md", "b");
  std::filesystem::permissions(vault_ / "locked", std::filesystem::perms::none);
  auto report = indexer::full_scan(pool(), vault_);
  // The permissions are restored before the first ASSERT, which may leave the test early;
  // otherwise the temporary folder could not be cleared away.
  std::filesystem::permissions(vault_ / "locked", std::filesystem::perms::owner_all);
  ASSERT_FALSE(report);
  EXPECT_EQ(report.error().kind(), CoreError::Kind::InvalidVault);
  EXPECT_EQ(report.error().message().rfind("vault path is invalid: scan failed: io error on ", 0), 0u);
  // Even a.md, which could be read, is not written: the walk must succeed as a whole before any
  // note is stored.
  EXPECT_EQ(scalar("SELECT count(*) FROM notes"), "0");
}

TEST_F(IndexerScanTest, BuildImageBasenames) {
  vantorel_testing::write_file(vault_ / "a/cover.png", "");
  vantorel_testing::write_file(vault_ / "a/.x.png", "");
  vantorel_testing::write_file(vault_ / ".attachments/hidden.png", "");
  vantorel_testing::write_file(vault_ / "Cafe\xCC\x81/photo.JPG", "");
  vantorel_testing::write_file(vault_ / "x.Heic", "");
  vantorel_testing::write_file(vault_ / "photo.jpe", "");
  vantorel_testing::write_file(vault_ / ".png", "");
  std::filesystem::create_symlink(vault_ / "x.Heic", vault_ / "link.png");
  auto map = indexer::build_image_basenames(vault_);
  EXPECT_EQ(map, (indexer::ImageNameMap{{"cover.png", "a/cover.png"},
                                        {".x.png", "a/.x.png"},
                                        {"photo.jpg", "Caf\xC3\xA9/photo.JPG"},
                                        {"x.heic", "x.Heic"}}));
}

// Without statistics the planner reads every live note for a tag or path scope.
TEST_F(IndexerScanTest, ScanGathersPlannerStatistics) {
  for (int i = 0; i < 30; ++i) write_note("n" + std::to_string(i) + ".md", "#tag" + std::to_string(i % 3) + " text");
  scan();
  // SQLite keeps the results of ANALYZE in sqlite_stat1, so rows for both tables show that the
  // scan gathered them.
  EXPECT_NE(scalar("SELECT COUNT(*) FROM sqlite_stat1 WHERE tbl = 'notes'"), "0");
  EXPECT_NE(scalar("SELECT COUNT(*) FROM sqlite_stat1 WHERE tbl = 'tags'"), "0");
  auto again = db::refresh_statistics_if_missing(pool());
  ASSERT_TRUE(again);
  // False means that nothing was gathered this time, because the scan had already left statistics
  // behind.
  EXPECT_FALSE(*again);
}

}  // namespace
}  // namespace vantorel_core
