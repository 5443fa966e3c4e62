// Tests of lock-state passes between the state file and the database
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "db_fixture.hpp"
#include "vantorel_core/indexer.hpp"
#include "vantorel_core/state_sync.hpp"

namespace {

namespace fs = std::filesystem;
namespace state_sync = vantorel_core::state_sync;
using vantorel_core::state_sync::LockEntry;
using vantorel_core::state_sync::SharedState;
using vantorel_testing::Rows;

// Checks that a sync pass merges lock state between the vault's state.json and the database tables
// notes and folder_locks, and that passes and pool shutdown wait for whoever is still at work. The
// fixture seeds two live notes and a trashed one; pass() runs one sync and file() reads back what
// is stored, so a test can compare both sides afterwards. The table-driven test resets database
// and folder before each case, because its cases share one vault.
class LockSyncTest : public vantorel_core::testing::VaultDbTest {
 protected:
  void SetUp() override {
    VaultDbTest::SetUp();
    exec("INSERT INTO notes (id, path, content_hash) VALUES ('A', 'a.md', 'h'), ('B', 'b.md', 'h');"
         "INSERT INTO notes (id, path, content_hash, deleted_at) VALUES ('T', 't.md', 'h', 5)");
  }
  // True only for a pass that succeeded and altered the database. An error is recorded as a test
  // failure and comes back as false.
  bool pass() {
    auto changed = state_sync::sync_once(vault_, pool());
    EXPECT_TRUE(changed) << changed.error().message();
    return changed && *changed;
  }
  // An absent file gives nullopt, so the tests can tell it apart from a file that holds an empty
  // state.
  std::optional<SharedState> file() {
    if (!fs::exists(vault_ / ".vantorel" / "state.json")) return std::nullopt;
    return state_sync::read_file(vault_ / ".vantorel" / "state.json").value();
  }
};

TEST_F(LockSyncTest, PassesMergeFileAndDatabaseAndSettle) {
  struct Case {
    const char* name;
    std::string db_setup;
    std::optional<SharedState> file_before;
    // Counts database changes only: a lock that merely goes from the database to the file still
    // gives false.
    bool changes_db;
    Rows locked_notes;
    Rows folders;
    std::optional<SharedState> file_after;  // none: the file is not written
  };
  SharedState note_locked_at_10;
  note_locked_at_10.notes["a.md"] = {true, 10};
  SharedState note_unlocked_at_20;
  note_unlocked_at_20.notes["a.md"] = {false, 20};
  SharedState folder_unlocked_at_50;
  folder_unlocked_at_50.folders["w"] = {false, 50};
  SharedState folder_locked_at_100;
  folder_locked_at_100.folders["w"] = {true, 100};
  SharedState db_note;
  // A lock found only in the notes row reaches the file with time 0, so a timed file entry
  // outranks it: the unlock at 20 beats it below.
  db_note.notes["a.md"] = {true, 0};
  SharedState stale_path;
  stale_path.notes["t.md"] = {true, 9};

  const Case cases[] = {
      {"nothing anywhere", "", std::nullopt, false, {}, {}, std::nullopt},
      {"database lock only goes to the file", "UPDATE notes SET locked = 1 WHERE id = 'A'", std::nullopt, false,
       {{"a.md"}}, {}, db_note},
      {"file lock reaches the database", "", note_locked_at_10, true, {{"a.md"}}, {}, note_locked_at_10},
      {"later file unlock wins", "UPDATE notes SET locked = 1 WHERE id = 'A'", note_unlocked_at_20, true, {}, {},
       note_unlocked_at_20},
      {"later folder lock wins over the file", "INSERT INTO folder_locks (path, locked_at) VALUES ('w', 100)",
       folder_unlocked_at_50, false, {}, {{"w"}}, folder_locked_at_100},
      {"entry of a trashed note is kept and skipped", "", stale_path, false, {}, {}, stale_path},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    exec("UPDATE notes SET locked = 0; DELETE FROM folder_locks");
    fs::remove_all(vault_ / ".vantorel");
    if (!c.db_setup.empty()) exec(c.db_setup);
    if (c.file_before) {
      ASSERT_TRUE(state_sync::write_state(vault_, *c.file_before));
    }
    EXPECT_EQ(pass(), c.changes_db);
    EXPECT_EQ(rows("SELECT path FROM notes WHERE locked = 1 ORDER BY path"), c.locked_notes);
    EXPECT_EQ(rows("SELECT path FROM folder_locks"), c.folders);
    // Without a file_after the stored state must still equal file_before, and no file may appear
    // where there was none.
    EXPECT_EQ(file(), c.file_after ? c.file_after : c.file_before);
    EXPECT_FALSE(pass()) << "a second pass finds both sides in line";
  }
}

TEST_F(LockSyncTest, APassWaitsForTheVaultMutexHeldByALockCommand) {
  auto mutex = state_sync::vault_mutex(vault_);
  // Another spelling of the vault path must give the same mutex, or a command and a pass could run
  // side by side.
  EXPECT_EQ(mutex, state_sync::vault_mutex(vault_ / "." / ""));
  std::unique_lock held(*mutex);
  auto pass_done = std::async(std::launch::async, [&] { return state_sync::sync_once(vault_, pool()); });
  EXPECT_EQ(pass_done.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
  // The command sets the row and records the file under the mutex: the pass sees both.
  exec("UPDATE notes SET locked = 1 WHERE id = 'B'");
  ASSERT_TRUE(state_sync::record_change(vault_, "b.md", true, false, 1000));
  held.unlock();
  auto changed = pass_done.get();
  ASSERT_TRUE(changed);
  // Row and file already agree on b.md, so nothing is left to bring into the database.
  EXPECT_FALSE(*changed);
  EXPECT_EQ(rows("SELECT path FROM notes WHERE locked = 1"), (Rows{{"b.md"}}));
}

TEST_F(LockSyncTest, ClosedPoolRefusesAndWaitsForLentConnections) {
  auto lent = pool().acquire();
  ASSERT_TRUE(lent);
  auto closing = std::async(std::launch::async, [&] { pool().close(); });
  EXPECT_EQ(closing.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
  // New requests are refused while close() still waits, so only the lent connection holds it up.
  EXPECT_FALSE(pool().acquire());
  { auto returned = std::move(*lent); }
  EXPECT_EQ(closing.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(pool().size(), 0u);
  EXPECT_TRUE(pool().is_closed());
  write_note("n.md", "# n\n");
  // On a closed pool the scan has to report an error, even with a new note on disk.
  EXPECT_FALSE(vantorel_core::indexer::full_scan(pool(), vault_));
}

}  // namespace
