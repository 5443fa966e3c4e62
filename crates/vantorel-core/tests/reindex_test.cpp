// Tests of re-indexing watcher batches: moves paired by content, renames, refused paths
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "db_fixture.hpp"
#include "vantorel_core/index_lock.hpp"
#include "vantorel_core/indexer.hpp"
#include "vantorel_core/reindex.hpp"
#include "vantorel_storage/watcher.hpp"

namespace vantorel_core {
namespace {

namespace fs = std::filesystem;
using indexer::EntryOutcome;
using indexer::RenamePair;
using indexer::VaultChanges;
using vantorel_testing::write_file;
using Rows = std::vector<std::vector<std::string>>;
using testing::rows_of;
using namespace std::chrono_literals;
using Paths = std::vector<std::string>;

// A batch built field by field: Batch().inserted({...}).deleted({...}).
struct Batch {
  // Each setter replaces its whole list and returns the batch itself, so calls can be chained; a
  // list that is not set stays empty.
  Batch& inserted(Paths p) { c.inserted = std::move(p); return *this; }
  Batch& updated(Paths p) { c.updated = std::move(p); return *this; }
  Batch& deleted(Paths p) { c.deleted = std::move(p); return *this; }
  Batch& renamed(std::vector<RenamePair> p) { c.renamed = std::move(p); return *this; }
  // The implicit conversion lets a chain be passed straight to apply or stored in a Case.
  operator VaultChanges() const { return c; }
  VaultChanges c;
};

// What the index says about the vault, keyed by note paths instead of note ids, so
// that two databases built in different ways can be compared. Rows of retired notes
// that must be gone (links, tags, live chunks, full-text rows) show up with a flag.
std::map<std::string, Rows> logical_index(const db::Pool& pool) {
  // Notes, aliases and blocks are read for live notes only. Links, tags, chunks and full-text rows
  // are read for all notes with a live flag, so a row left behind by a retired note appears with
  // 0, which a fresh scan does not produce. A link whose target is retired shows no target path.
  // Ids and times are left out because they differ between databases.
  const std::map<std::string, std::string> queries = {
      {"notes",
       "SELECT path, title, content_hash, word_count, frontmatter_id, frontmatter_json, excerpt, cover_url FROM notes "
       "WHERE deleted_at IS NULL ORDER BY path"},
      {"links",
       "SELECT s.path, s.deleted_at IS NULL, l.target_text, l.link_type, t.path FROM links l JOIN notes s ON s.id = "
       "l.source_id LEFT JOIN notes t ON t.id = l.target_id AND t.deleted_at IS NULL ORDER BY 1, 3, 4"},
      {"tags",
       "SELECT n.path, n.deleted_at IS NULL, t.tag FROM tags t JOIN notes n ON n.id = t.note_id ORDER BY 1, 3"},
      {"aliases",
       "SELECT n.path, a.alias FROM note_aliases a JOIN notes n ON n.id = a.note_id WHERE n.deleted_at IS NULL "
       "ORDER BY 1, 2"},
      {"blocks",
       "SELECT n.path, b.block_id, b.byte_offset FROM note_blocks b JOIN notes n ON n.id = b.note_id WHERE "
       "n.deleted_at IS NULL ORDER BY 1, 2"},
      {"chunks",
       "SELECT n.path, n.deleted_at IS NULL, c.chunk_idx, c.content_hash, ce.text, ce.title FROM chunks c JOIN notes "
       "n ON n.id = c.note_id LEFT JOIN chunk_embeddings ce ON ce.content_hash = c.content_hash WHERE c.deleted_at "
       "IS NULL ORDER BY 1, 3"},
      {"fts",
       "SELECT n.path, n.deleted_at IS NULL, f.title, f.body, f.tags FROM notes_fts f JOIN notes_fts_map m ON "
       "m.rowid = f.rowid JOIN notes n ON n.id = m.note_id ORDER BY 1"},
  };
  std::map<std::string, Rows> index;
  // Every query has an ORDER BY, so two indexes can be compared row by row with ==.
  for (const auto& [name, sql] : queries) index[name] = rows_of(pool, sql);
  return index;
}

std::string describe(const std::map<std::string, Rows>& index) {
  std::ostringstream out;
  for (const auto& [name, rows] : index) {
    out << name << ":\n";
    for (const auto& row : rows) {
      out << " ";
      for (const auto& v : row) out << " [" << v << "]";
      out << "\n";
    }
  }
  return out.str();
}

class ReindexTest : public testing::VaultDbTest {
 protected:
  // Returns what reindex_paths reports as applied, in which recognised moves have shifted from the
  // inserted and deleted lists to renamed. A failure is recorded and gives an empty result, so the
  // test goes on.
  VaultChanges apply(const VaultChanges& batch, const indexer::ImageNameMap& images = {}) {
    auto applied = indexer::reindex_paths(pool(), vault_, images, batch);
    EXPECT_TRUE(applied) << (applied ? "" : applied.error().message());
    return applied ? *applied : VaultChanges{};
  }

  void scan() {
    auto report = indexer::full_scan(pool(), vault_);
    ASSERT_TRUE(report) << report.error().message();
    // A scan can succeed as a whole and still list errors, so both are checked.
    ASSERT_TRUE(report->errors.empty());
  }

  // Gives an empty string when no live note has this path, which the checks for retired notes rely
  // on. A column that is null reads as the text NULL instead.
  std::string live_id(const std::string& path) {
    return scalar("SELECT id FROM notes WHERE deleted_at IS NULL AND path = '" + path + "'");
  }
  // Looks the row up by id alone, so it also reads retired notes.
  std::string column_of_id(const std::string& column, const std::string& id) {
    return scalar("SELECT " + column + " FROM notes WHERE id = '" + id + "'");
  }
  std::vector<std::string> live_paths() {
    std::vector<std::string> paths;
    for (auto& row : rows("SELECT path FROM notes WHERE deleted_at IS NULL ORDER BY path")) paths.push_back(row[0]);
    return paths;
  }

  // Scans the vault into a database of its own and compares it with ours.
  void expect_equals_fresh_scan(const std::string& when) {
    // The counter gives each call in a test a folder of its own, so a comparison never starts from
    // a database filled by an earlier one.
    const fs::path dir = temp_home_.make_dir("fresh-" + std::to_string(++fresh_scans_));
    auto fresh = db::open_pool(dir);
    ASSERT_TRUE(fresh) << fresh.error().message();
    ASSERT_TRUE(db::migrate(*fresh));
    // Both databases describe the same folder, so the files must already be in the state the batch
    // under test has reported. A file changed on disk but not yet re-indexed would show up as a
    // difference.
    auto report = indexer::full_scan(*fresh, vault_);
    ASSERT_TRUE(report) << report.error().message();
    const auto want = logical_index(*fresh);
    const auto got = logical_index(pool());
    EXPECT_EQ(got, want) << when << "\n--- re-indexed:\n" << describe(got) << "--- fresh scan:\n" << describe(want);
  }

  int fresh_scans_ = 0;
};

// --- The watcher's batches, applied one by one, against a fresh full scan ---------

const std::set<std::string> kUpdated{"updated"};
// These sets name the lists in which sync_until accepts a path's latest report.
const std::set<std::string> kInserted{"inserted"};
const std::set<std::string> kDeleted{"deleted"};
// For a file that has just appeared, either report is accepted, because the tests care about the
// resulting index and not about how the watcher classed the write.
const std::set<std::string> kAppeared{"inserted", "updated"};

class ReindexWatcherTest : public ReindexTest {
 protected:
  void start_watcher() {
    auto started = vantorel_storage::watcher::VaultWatcher::start(vault_);
    ASSERT_TRUE(started) << started.error().message();
    // Kept as a member so that the watcher lives on after this helper returns and goes on
    // delivering into batches_.
    watcher_.emplace(std::move(started->first));
    batches_ = std::move(started->second);
  }

  // Applies every batch the watcher delivers until each expected path's latest list
  // is an allowed one; returns the recognised and given moves of those batches.
  std::vector<RenamePair> sync_until(const std::map<std::string, std::set<std::string>>& want) {
    // Holds the list in which each path was last reported. Later batches overwrite earlier ones,
    // and within one batch deleted wins over updated and updated over inserted, because the loops
    // below run in that order.
    std::map<std::string, std::string> latest;
    std::vector<RenamePair> moves;
    // One deadline covers the whole call: ten seconds for all the batches together and not for
    // each of them.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    for (;;) {
      bool done = true;
      for (const auto& [path, allowed] : want) {
        const auto it = latest.find(path);
        // A path that has not been reported yet counts as not done, and so does one last seen in a
        // list that is not allowed.
        done = done && it != latest.end() && allowed.contains(it->second);
      }
      if (done) return moves;
      // Waits only for what is left of the ten seconds. The lower bound of zero keeps the wait
      // from turning negative once the deadline has passed.
      auto batch = batches_.recv_for(std::max(deadline - std::chrono::steady_clock::now(),
                                              std::chrono::steady_clock::duration::zero()));
      if (!batch) {
        ADD_FAILURE() << "the watcher delivered no batch with the expected paths";
        return moves;
      }
      for (const auto& p : batch->inserted) latest[p] = "inserted";
      for (const auto& p : batch->updated) latest[p] = "updated";
      for (const auto& p : batch->deleted) latest[p] = "deleted";
      // Every batch is applied, even one without an expected path; skipping it would leave the
      // index behind the files and break the comparison with a fresh scan.
      const VaultChanges applied = apply(*batch);
      moves.insert(moves.end(), applied.renamed.begin(), applied.renamed.end());
    }
  }

  std::optional<vantorel_storage::watcher::VaultWatcher> watcher_;
  vantorel_storage::watcher::BatchReceiver batches_;
};

TEST_F(ReindexWatcherTest, BatchesOfOutsideChangesLeaveTheIndexOfAFreshScan) {
  write_note("a.md", "# A\nSee [[b]] and [[c]].\n\n#alpha\n");
  write_note("b.md", "---\naliases: [Bee]\n---\nB body line ^blk1\n\n#beta\n");
  write_note("Sub/c.md", "C links [[a]] and [[Bee]].\n");
  ASSERT_NO_FATAL_FAILURE(scan());
  ASSERT_NO_FATAL_FAILURE(start_watcher());

  write_note("d.md", "D links [[a]] #delta\n");
  write_note("b.md", "---\naliases: [Bee, Bumble]\n---\nB edited, now [[d]] ^blk2\n\n#beta #gamma\n");
  // b.md was already indexed and is only rewritten, so nothing but an update is accepted for it,
  // while the new d.md may be reported either way.
  sync_until({{"d.md", kAppeared}, {"b.md", kUpdated}});
  expect_equals_fresh_scan("after a note was created and another edited");

  const std::string a_id = live_id("a.md");
  fs::rename(vault_ / "a.md", vault_ / "Sub/a.md");
  // The wait needs the two ends of the move as a plain removal and a plain addition, so the pair
  // in moves was not handed over ready-made: reindex_paths recognised it by content.
  const auto moves = sync_until({{"a.md", kDeleted}, {"Sub/a.md", kInserted}});
  EXPECT_EQ(moves, (std::vector<RenamePair>{{"a.md", "Sub/a.md"}}));
  EXPECT_EQ(live_id("Sub/a.md"), a_id) << "a note moved unchanged keeps its id";
  expect_equals_fresh_scan("after a note was moved");

  fs::remove(vault_ / "b.md");
  sync_until({{"b.md", kDeleted}});
  expect_equals_fresh_scan("after a note was deleted");

  const fs::path outside = temp_home_.make_dir("outside");
  write_file(outside / "Proj/x.md", "X links [[d]] and [[y]]\n");
  write_file(outside / "Proj/deep/y.md", "# Y\n\nY body #ytag\n");
  // The notes are written outside and the folder comes in with a single rename, so no file is ever
  // written inside the vault. The notes in it, also the one a level deeper, still have to be
  // reported one by one.
  fs::rename(outside / "Proj", vault_ / "Proj");
  sync_until({{"Proj/x.md", kAppeared}, {"Proj/deep/y.md", kAppeared}});
  expect_equals_fresh_scan("after a folder of notes was moved in");

  const std::string x_id = live_id("Proj/x.md");
  const std::string y_id = live_id("Proj/deep/y.md");
  fs::rename(vault_ / "Proj", vault_ / "Archive");
  // One folder rename must give a removal and an addition for each note at both depths. The ids
  // checked below survive only if each old path is matched with its own new one.
  sync_until({{"Proj/x.md", kDeleted},
              {"Proj/deep/y.md", kDeleted},
              {"Archive/x.md", kInserted},
              {"Archive/deep/y.md", kInserted}});
  EXPECT_EQ(live_id("Archive/x.md"), x_id);
  EXPECT_EQ(live_id("Archive/deep/y.md"), y_id);
  expect_equals_fresh_scan("after a folder was renamed");

  fs::remove_all(vault_ / "Archive");
  sync_until({{"Archive/x.md", kDeleted}, {"Archive/deep/y.md", kDeleted}});
  expect_equals_fresh_scan("after a folder was deleted");
  // b.md was deleted and the two notes of the moved folder went with Archive, so three notes are
  // left.
  EXPECT_EQ(live_paths(), (std::vector<std::string>{"Sub/a.md", "Sub/c.md", "d.md"}));
}

// --- Moves ---------------------------------------------------------------------

TEST_F(ReindexTest, ARemovedAndAnAddedPathWithTheSameContentAreAMove) {
  write_note("Old name.md", "# Heading\n\nSame body [[Other]] #tag ^b1\n");
  write_note("Other.md", "Other links back to [[Old name]]\n");
  ASSERT_NO_FATAL_FAILURE(scan());
  const std::string id = live_id("Old name.md");
  const std::string old_hashes = scalar("SELECT group_concat(content_hash) FROM chunks WHERE deleted_at IS NULL AND "
                                        "note_id = '" + id + "'");

  fs::rename(vault_ / "Old name.md", vault_ / "New name.md");
  // Taken just before the call, so an updated_at at or after it can only come from this move and
  // not from the scan.
  const std::int64_t before = db::now_ms();
  const VaultChanges applied = apply(Batch().inserted({"New name.md"}).deleted({"Old name.md"}));

  // The two plain paths are gone from the inserted and deleted lists and come back as a single
  // pair.
  EXPECT_EQ(applied, VaultChanges(Batch().renamed({{"Old name.md", "New name.md"}})));
  EXPECT_EQ(live_id("New name.md"), id);
  // The title follows the file name and not the "# Heading" in the body.
  EXPECT_EQ(column_of_id("title", id), "New name");
  EXPECT_GE(std::stoll(column_of_id("updated_at", id)), before);
  EXPECT_EQ(scalar("SELECT count(*) FROM notes"), "2") << "no row was added";
  // Links, tags and anchors stay with the id; the link to the old name keeps pointing at it.
  EXPECT_EQ(rows("SELECT target_text, target_id FROM links WHERE source_id = '" + id + "'"),
            (Rows{{"Other", live_id("Other.md")}}));
  EXPECT_EQ(scalar("SELECT target_id FROM links WHERE target_text = 'Old name'"), id);
  EXPECT_EQ(scalar("SELECT tag FROM tags WHERE note_id = '" + id + "'"), "tag");
  // The chunks were cut again under the new title and queued anew.
  const std::string new_hashes = scalar("SELECT group_concat(content_hash) FROM chunks WHERE deleted_at IS NULL AND "
                                        "note_id = '" + id + "'");
  EXPECT_NE(new_hashes, old_hashes);
  // The joined hash list can be compared with a single content_hash because this short note makes
  // one chunk. With two chunks the list would match no row.
  EXPECT_EQ(scalar("SELECT status || ' ' || title FROM chunk_embeddings WHERE content_hash = '" + new_hashes + "'"),
            "pending New name");
  EXPECT_EQ(scalar("SELECT f.title FROM notes_fts f JOIN notes_fts_map m ON m.rowid = f.rowid WHERE m.note_id = '" +
                   id + "'"),
            " New name");
}

TEST_F(ReindexTest, AMoveIntoAnotherFolderUnderTheSameNameQueuesNothingNew) {
  write_note("n.md", "Body text\n");
  ASSERT_NO_FATAL_FAILURE(scan());
  // The title comes from the file name without its folder, so n.md and Folder/n.md are both titled
  // n and the content hashes stay the same. Reading updated_at as well shows that the queue rows
  // were not even rewritten.
  const Rows queue = rows("SELECT content_hash, status, updated_at FROM chunk_embeddings");
  fs::create_directories(vault_ / "Folder");
  fs::rename(vault_ / "n.md", vault_ / "Folder/n.md");
  apply(Batch().inserted({"Folder/n.md"}).deleted({"n.md"}));
  EXPECT_EQ(rows("SELECT content_hash, status, updated_at FROM chunk_embeddings"), queue);
  EXPECT_EQ(live_paths(), (std::vector<std::string>{"Folder/n.md"}));
}

VaultChanges under(const std::string& folder, const VaultChanges& batch) {
  // Takes the paths by value, so the batch stored in the case is not changed.
  auto prefix = [&](std::vector<std::string> paths) {
    for (auto& p : paths) p = folder + "/" + p;
    return paths;
  };
  VaultChanges out{prefix(batch.inserted), prefix(batch.updated), prefix(batch.deleted), {}};
  for (const auto& pair : batch.renamed) out.renamed.push_back({folder + "/" + pair.from, folder + "/" + pair.to});
  return out;
}

// The first case removes two.md before one.md, so two.md becomes the move although one.md sorts
// first, and one.md stays a plain removal. In the last case moved.md takes the only removed note,
// which leaves copy.md as a new note.
TEST_F(ReindexTest, MovesArePairedByContentInBatchOrderOnly) {
  struct Case {
    const char* name;
    VaultChanges batch;
    VaultChanges want;
  };
  // Each case runs in a folder of its own that holds "one.md" and "two.md" with the
  // text "same" and "other.md" with the text "different"; added files hold "same".
  const std::vector<Case> cases = {
      {"two removed notes with one content: the first removed one moves",
       Batch().inserted({"moved.md"}).deleted({"two.md", "one.md"}),
       Batch().deleted({"one.md"}).renamed({{"two.md", "moved.md"}})},
      {"the new path reported as updated, as by a platform rename: no move",
       Batch().updated({"moved.md"}).deleted({"one.md"}),
       Batch().updated({"moved.md"}).deleted({"one.md"})},
      {"different content: a removal and a new note",
       Batch().inserted({"moved.md"}).deleted({"other.md"}),
       Batch().inserted({"moved.md"}).deleted({"other.md"})},
      {"two added copies: only the first is the move",
       Batch().inserted({"moved.md", "copy.md"}).deleted({"one.md"}),
       Batch().inserted({"copy.md"}).renamed({{"one.md", "moved.md"}})},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    // Folders of earlier cases stay in the vault and still hold notes with the text "same". They
    // must not be picked as the source of a move, since only paths in the batch take part in the
    // pairing.
    const std::string folder = "case" + std::to_string(i);
    write_note(folder + "/one.md", "same");
    write_note(folder + "/two.md", "same");
    write_note(folder + "/other.md", "different");
    ASSERT_NO_FATAL_FAILURE(scan());
    const VaultChanges batch = under(folder, c.batch);
    const VaultChanges want = under(folder, c.want);
    std::map<std::string, std::string> ids_before;
    // The ids are read under the old paths before the batch is applied, and stored under the new
    // ones for the check after it.
    for (const auto& pair : want.renamed) ids_before[pair.to] = live_id(pair.from);
    // The files are brought into the state the batch describes before it is applied. Added and
    // updated files all hold "same", which is why the removed other.md, holding "different", finds
    // no partner.
    for (const auto& p : batch.deleted) fs::remove(vault_ / p);
    for (const auto& p : batch.inserted) write_note(p, "same");
    for (const auto& p : batch.updated) write_note(p, "same");

    EXPECT_EQ(apply(batch), want);
    for (const auto& [path, id] : ids_before) EXPECT_EQ(live_id(path), id) << path << " keeps the moved note's id";
    for (const auto& p : want.deleted) EXPECT_EQ(live_id(p), "") << p << " is retired";
    expect_equals_fresh_scan(c.name);
  }
}

TEST_F(ReindexTest, RenamePairsMoveTheNoteWhenItsSourceIsIndexed) {
  write_note("src.md", "text of src");
  ASSERT_NO_FATAL_FAILURE(scan());
  const std::string id = live_id("src.md");
  fs::rename(vault_ / "src.md", vault_ / "dst.md");
  // Written after the scan, so it has no row yet when the pair names it as a target.
  write_note("fresh.md", "never indexed before");

  const VaultChanges batch = Batch().renamed({{"src.md", "dst.md"}, {"unknown.md", "fresh.md"}});
  EXPECT_EQ(apply(batch), batch) << "pairs are reported whether or not their source had a note";
  EXPECT_EQ(live_id("dst.md"), id);
  EXPECT_NE(live_id("fresh.md"), "") << "the target of a pair without a note is indexed as a new note";
  expect_equals_fresh_scan("after explicit rename pairs");
}

// --- Single paths: files gone, present, decomposed on disk ------------------------

TEST_F(ReindexTest, PathsFollowTheFilesOnDisk) {
  write_note("kept.md", "kept");
  write_note("stays.md", "still on disk");
  ASSERT_NO_FATAL_FAILURE(scan());
  const std::string kept_id = live_id("kept.md");
  fs::remove(vault_ / "kept.md");
  // The same visible name in two spellings: here é is the single code point C3 A9, while the file
  // on disk has a plain e followed by the combining accent CC 81.
  const std::string nfc = "Caf\xC3\xA9.md";
  write_note("Cafe\xCC\x81.md", "decomposed on disk");

  // The batch contradicts the disk on purpose: kept.md is reported as updated but is gone, and
  // stays.md is reported as deleted but is still there.
  const VaultChanges batch = Batch().inserted({nfc}).updated({"kept.md"}).deleted({"stays.md"});
  EXPECT_EQ(apply(batch), batch);
  EXPECT_EQ(live_id("kept.md"), kept_id) << "an updated path whose file is gone is skipped";
  EXPECT_EQ(live_id("stays.md"), "") << "a removed path is retired even when its file exists";
  EXPECT_NE(live_id(nfc), "") << "a name stored in NFC finds its decomposed file";
  // The note is stored under the composed name alone, so the spelling on disk does not lead to a
  // second row.
  EXPECT_EQ(scalar("SELECT count(*) FROM notes WHERE path = 'Cafe\xCC\x81.md'"), "0");
}

TEST_F(ReindexTest, AnEmptyBatchReturnsAtOnceWithoutTheLock) {
  auto held = IndexLock::acquire(vault_);
  ASSERT_TRUE(held);
  // Runs on a thread of its own, so a call that did wait for the lock would not hang the test.
  auto call = std::async(std::launch::async, [&] { return indexer::reindex_paths(pool(), vault_, {}, {}); });
  // The result is only stored here and asserted after the lock is released. Leaving the test
  // earlier could hang, because the destructor of a std::async future waits for its task, and that
  // task might be waiting for the lock.
  const bool returned = call.wait_for(5s) == std::future_status::ready;
  held = IndexLock::acquire_in(temp_home_.make_dir("other-lock"));  // releases the vault's lock
  ASSERT_TRUE(returned) << "an empty batch waited for the index lock";
  auto applied = call.get();
  ASSERT_TRUE(applied);
  EXPECT_TRUE(applied->empty());
}

// --- Faults: unsafe paths and failing paths ----------------------------------------

TEST_F(ReindexTest, PathsThatCouldLeaveTheVaultAreRefusedAndTheRestIsApplied) {
  const fs::path outside = vault_.parent_path() / "outside.md";
  write_file(outside, "secret outside the vault");
  write_note(".trash/t.md", "trashed");
  write_note("sub/x.md", "x");
  write_note("ok.md", "fine");
  // Both links have ordinary names inside the vault but lead out of it, so the path text alone
  // does not give them away.
  fs::create_symlink(outside, vault_ / "link.md");
  fs::create_symlink(vault_.parent_path(), vault_ / "linked-folder");

  // Paths are refused for their form and not because a file is missing: ./ok.md, sub/../ok.md and
  // sub//x.md would all lead to existing notes.
  const std::vector<std::string> refused = {"../outside.md", outside.string(), "./ok.md",    "sub/../ok.md",
                                            "sub//x.md",     ".trash/t.md",    std::string(), "ok.md/"};
  VaultChanges batch;
  for (const auto& p : refused) {
    batch.inserted.push_back(p);
    batch.updated.push_back(p);
    batch.deleted.push_back(p);
    // Each refused path stands once as the target and once as the source of a pair. One bad end is
    // enough to drop the whole pair, although ok.md itself is fine.
    batch.renamed.push_back({"ok.md", p});
    batch.renamed.push_back({p, "ok.md"});
  }
  batch.inserted.push_back("ok.md");
  batch.updated.push_back("link.md");
  batch.updated.push_back("linked-folder/outside.md");

  // The two linked paths pass the check of their form and stay in the returned batch, but the next
  // check shows that neither became a note. Being listed here does not mean that a path was
  // indexed.
  EXPECT_EQ(apply(batch),
            VaultChanges(Batch().inserted({"ok.md"}).updated({"link.md", "linked-folder/outside.md"})));
  // No scan ran in this test, so sub/x.md is missing as well: the batch named it only in the
  // refused form sub//x.md.
  EXPECT_EQ(live_paths(), (std::vector<std::string>{"ok.md"}));
  EXPECT_EQ(scalar("SELECT count(*) FROM notes"), "1");
  EXPECT_EQ(scalar("SELECT count(*) FROM chunk_embeddings WHERE text LIKE '%secret%'"), "0");

  // A batch drops a refused path silently, while the call for a single note reports it as an
  // error.
  for (const auto& p : {std::string("../outside.md"), outside.string(), std::string("link.md")}) {
    auto outcome = indexer::reindex_note(pool(), vault_, p, {});
    ASSERT_FALSE(outcome) << p;
    EXPECT_EQ(outcome.error().kind(), CoreError::Kind::Io);
  }
  EXPECT_EQ(scalar("SELECT count(*) FROM notes"), "1");
}

TEST_F(ReindexTest, AFailingPathDoesNotStopTheRestOfTheBatch) {
  write_note("a.md", "a");
  write_note("b.md", "b");
  write_note("gone.md", "gone");
  ASSERT_NO_FATAL_FAILURE(scan());
  const std::string a_id = live_id("a.md");
  const std::string b_id = live_id("b.md");
  // The bytes FF and FE never occur in UTF-8, so this file cannot be read as text.
  write_note("bad.md", "not UTF-8: \xFF\xFE");
  write_note("good.md", "good [[a]]");
  fs::remove(vault_ / "gone.md");

  // The pair's target is the path of another live note: that rename fails.
  const VaultChanges batch =
      Batch().inserted({"bad.md", "good.md"}).deleted({"gone.md"}).renamed({{"a.md", "b.md"}});
  // The failed paths are still listed in the result, so success has to be read from the index, as
  // the checks below do.
  EXPECT_EQ(apply(batch), batch);
  EXPECT_EQ(live_id("a.md"), a_id) << "the failed rename left the note as it was";
  EXPECT_EQ(live_id("b.md"), b_id);
  EXPECT_EQ(live_id("bad.md"), "");
  EXPECT_EQ(live_id("gone.md"), "");
  const std::string good = live_id("good.md");
  ASSERT_NE(good, "");
  // Links are resolved even though a rename and an insert in the same batch failed.
  EXPECT_EQ(scalar("SELECT target_id FROM links WHERE source_id = '" + good + "'"), a_id) << "links were resolved";
}

// --- One note -----------------------------------------------------------------

TEST_F(ReindexTest, ReindexNoteReportsInsertedUpdatedUnchangedAndResolvesLinks) {
  write_note("Home.md", "links to [[Plan]]");
  ASSERT_NO_FATAL_FAILURE(scan());
  const std::string home = live_id("Home.md");

  write_note("Plan.md", "first");
  auto inserted = indexer::reindex_note(pool(), vault_, "Plan.md", {});
  ASSERT_TRUE(inserted) << inserted.error().message();
  EXPECT_EQ(inserted->kind, EntryOutcome::Kind::Inserted);
  EXPECT_EQ(inserted->note_id, live_id("Plan.md"));
  // Indexing Plan.md also gives a target to the link in Home.md, a note that was not part of the
  // call.
  EXPECT_EQ(scalar("SELECT target_id FROM links WHERE source_id = '" + home + "'"), inserted->note_id);

  write_note("Plan.md", "second, see [[Home]]");
  auto updated = indexer::reindex_note(pool(), vault_, "Plan.md", {});
  ASSERT_TRUE(updated);
  // An edit keeps the note's id, so links that point at it stay valid.
  EXPECT_EQ(*updated, EntryOutcome::updated(inserted->note_id));
  EXPECT_EQ(scalar("SELECT target_id FROM links WHERE source_id = '" + inserted->note_id + "'"), home);

  // The file was not written again since the last call, so nothing is stored and the outcome
  // carries no note id.
  auto unchanged = indexer::reindex_note(pool(), vault_, "Plan.md", {});
  ASSERT_TRUE(unchanged);
  EXPECT_EQ(*unchanged, EntryOutcome::unchanged());

  auto missing = indexer::reindex_note(pool(), vault_, "Missing.md", {});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind(), CoreError::Kind::Io);
  EXPECT_EQ(scalar("SELECT count(*) FROM notes"), "2");
}

// A note re-indexed on its own joins its full-text body from its chunks after writing
// them, where a scan joins it up front: both must give the same rows.
TEST_F(ReindexTest, ReindexNoteLeavesTheIndexOfAFreshScan) {
  // Four sections of 40 lines, 6,408 bytes together, with quotes, brackets and apostrophes in
  // every line, so a body joined from chunks has plenty of places to differ from one joined up
  // front.
  std::string sections;
  for (int s = 0; s < 4; ++s) {
    sections += "## Part " + std::to_string(s) + "\n\n";
    for (int line = 0; line < 40; ++line) sections += "The (quick) \"fox\", don't stop; line " + std::to_string(line) + ".\n";
    sections += "\n";
  }
  const std::string repeated = "Same paragraph, again and again.\n\n";
  // The same heading and paragraph come three times, so equal text recurs within one note.
  std::string echoes = "# Echo\n\n";
  for (int k = 0; k < 3; ++k) echoes += "## Twice\n\n" + repeated;
  // The order matters, because each write starts from the rows the one before it left. Big.md is
  // edited near its start and later cut down to two words, so old chunks that were not retired
  // would show up. Empty.md goes from blank to text.
  const std::vector<std::pair<std::string, std::string>> writes = {
      {"Big.md", "# Big\n\n" + sections},
      {"Big.md", "# Big\n\nAn edit up front.\n\n" + sections},
      {"Echo.md", echoes},
      {"Empty.md", " \n\t\n"},
      {"Empty.md", " \n\t\n"},  // unchanged, with no chunk to write
      {"Empty.md", "Now it says something, café and 🙂.\n"},
      {"Big.md", "short again"},
  };
  for (const auto& [path, body] : writes) {
    write_note(path, body);
    auto outcome = indexer::reindex_note(pool(), vault_, path, {});
    ASSERT_TRUE(outcome) << outcome.error().message();
    // Compares the whole index after every write and not just the note concerned, so damage to
    // another note is found at the step that caused it.
    expect_equals_fresh_scan("after writing " + path + ": " + body.substr(0, 40));
  }
}

// --- Unicode duplicates ----------------------------------------------------------

class NormalizePathsTest : public ReindexTest {
 protected:
  // Writes the row directly, with no file, chunks or full text behind it, so a test can set up
  // spellings and times of its own choice. Without a value updated_at is null, and without
  // deleted_at the note is live.
  void add_row(const std::string& id, const std::string& path, std::optional<std::int64_t> updated_at,
               std::optional<std::int64_t> deleted_at = std::nullopt) {
    auto lease = pool().acquire();
    ASSERT_TRUE(lease);
    auto done = (*lease)->execute(
        "INSERT INTO notes (id, path, title, content_hash, updated_at, deleted_at) VALUES (?, ?, 'Café', 'h', ?, ?)",
        id, path, updated_at, deleted_at);
    ASSERT_TRUE(done) << done.error().message();
  }
  // Returns the number of duplicates that were retired. A failure is recorded and gives 0.
  std::uint32_t normalize() {
    auto merged = indexer::normalize_note_paths(pool(), vault_);
    EXPECT_TRUE(merged) << (merged ? "" : merged.error().message());
    return merged ? *merged : 0;
  }

  const std::string nfc_ = "Caf\xC3\xA9.md";
  const std::string nfd_ = "Cafe\xCC\x81.md";
};

TEST_F(NormalizePathsTest, TheNewestRowOfADuplicateStaysAndTheOtherIsRetiredWithItsRows) {
  write_note(nfc_, "Body [[Elsewhere]] #tag");
  ASSERT_NO_FATAL_FAILURE(scan());
  const std::string composed = live_id(nfc_);
  // The time is in milliseconds and lies in the year 2096, so this row is newer than the one the
  // scan has just written.
  add_row("DECOMPOSED", nfd_, 4'000'000'000'000);

  EXPECT_EQ(normalize(), 1u);
  // The newer row wins although its own path was the decomposed one, and it takes over the
  // composed path.
  EXPECT_EQ(rows("SELECT id, path FROM notes WHERE deleted_at IS NULL"), (Rows{{"DECOMPOSED", nfc_}}));
  EXPECT_NE(column_of_id("deleted_at", composed), "NULL");
  for (const char* sql : {"SELECT count(*) FROM links WHERE source_id = ?", "SELECT count(*) FROM tags WHERE note_id = ?",
                          "SELECT count(*) FROM chunks WHERE deleted_at IS NULL AND note_id = ?",
                          "SELECT count(*) FROM notes_fts f JOIN notes_fts_map m ON m.rowid = f.rowid WHERE "
                          "m.note_id = ?"}) {
    std::string query = sql;
    // Each query has exactly one question mark, which is replaced by the quoted id. The untouched
    // sql stays as the label in the message.
    query.replace(query.find('?'), 1, "'" + composed + "'");
    EXPECT_EQ(scalar(query), "0") << sql;
  }
}

TEST_F(NormalizePathsTest, TiesKeepTheFirstRowReadAndTrashedRowsAreOnlyRenamed) {
  // Both rows have the time 100 and the same composed path, so the time cannot decide and the row
  // read first stays.
  add_row("FIRST", nfd_, 100);
  add_row("SECOND", nfc_, 100);
  add_row("NULLTIME", "Sub/Cafe\xCC\x81.md", std::nullopt);
  add_row("TRASHED", "Old/Cafe\xCC\x81.md", 5, 7);

  // Only SECOND is counted. FIRST, NULLTIME and TRASHED get new paths, but a rename without a
  // duplicate does not add to the number.
  EXPECT_EQ(normalize(), 1u);
  EXPECT_EQ(rows("SELECT id, path, deleted_at IS NULL FROM notes ORDER BY id"),
            (Rows{{"FIRST", nfc_, "1"},
                  {"NULLTIME", "Sub/" + nfc_, "1"},
                  {"SECOND", nfc_, "0"},
                  {"TRASHED", "Old/" + nfc_, "0"}}));
  // The trashed row keeps its original deletion time; renaming it does not retire it afresh.
  EXPECT_EQ(column_of_id("deleted_at", "TRASHED"), "7");
}

TEST_F(NormalizePathsTest, AVaultInNfcIsLeftUntouched) {
  add_row("ONE", nfc_, 1);
  add_row("TWO", "other.md", 2, 3);
  // Reads every column, so a changed updated_at would be noticed too, and not just a changed path.
  const Rows before = rows("SELECT * FROM notes ORDER BY id");
  EXPECT_EQ(normalize(), 0u);
  EXPECT_EQ(rows("SELECT * FROM notes ORDER BY id"), before);
}

}  // namespace
}  // namespace vantorel_core
