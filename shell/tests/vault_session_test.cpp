// Tests of opening, creating and closing vaults in the desktop session
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>

#include <boost/asio/thread_pool.hpp>
#include <nlohmann/json.hpp>

#include "../../crates/vantorel-embed/tests/tiny_definition.hpp"
#include "headless_support.hpp"
#include "invoke_support.hpp"
#include "vantorel_core/index_lock.hpp"
#include "vantorel_core/indexer.hpp"
#include "vantorel_core/recent.hpp"
#include "vantorel_core/workspace.hpp"
#include "vantorel_lib/command_helpers.hpp"
#include "vantorel_lib/embed_engine.hpp"
#include "vantorel_lib/embed_worker.hpp"
#include "vantorel_lib/vault_open.hpp"
#include "vantorel_testing/temp_home.hpp"
#include "vantorel_testing/vault_db.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using vantorel_testing::InvokeHarness;
using vantorel_testing::Rows;
using vantorel_testing::rows_of;
using vantorel_testing::write_file;

constexpr const char* kNoChanges = R"({"inserted":[],"updated":[],"deleted":[],"renamed":[]})";

class VaultSessionTest : public vantorel_testing::TempHomeTest {
 protected:
  // Declared before harness and therefore destroyed after it, because the harness state is given
  // an executor of this pool.
  boost::asio::thread_pool runtime{2};
  InvokeHarness harness;
  vantorel_lib::embed_engine::EmbedEngine engine{std::nullopt};

  VaultSessionTest() { harness.state.runtime = runtime.get_executor(); }
  // The session is closed first, then the pool is stopped and joined. Once join returns, no
  // handler is running on the pool that could still use the members about to be destroyed.
  ~VaultSessionTest() override {
    {
      // close_session_locked expects the caller to hold this lock. The inner block gives it back
      // before the join, which could otherwise wait for ever on a task that needs the same lock.
      std::unique_lock lock(harness.state.lock);
      vantorel_lib::commands::close_session_locked(harness.state);
    }
    runtime.stop();
    runtime.join();
  }

  // Runs one command and waits up to 60 seconds for the answer, which may come from another thread
  // through the promise. If the command was not handled or no answer came in time, answered stays
  // false and answer keeps its default, so check answered first where that matters.
  vantorel_testing::Invoked call(std::string_view name, const json& args = json::object()) {
    std::promise<vantorel_lib::InvokeAnswer> answered;
    auto future = answered.get_future();
    vantorel_testing::Invoked out;
    out.handled = vantorel_lib::invoke_handler(harness.services(&engine), name, args.dump(),
                                               [&](vantorel_lib::InvokeAnswer a) { answered.set_value(std::move(a)); });
    if (out.handled && future.wait_for(60s) == std::future_status::ready) {
      out.answered = true;
      out.answer = future.get();
    }
    return out;
  }

  // Like call, but records a test failure that names the command when no answer came or the answer
  // is an error. The test itself goes on; without an answer the result is a null JSON value.
  json ok(std::string_view name, const json& args = json::object()) {
    auto result = call(name, args);
    EXPECT_TRUE(result.answered) << name;
    EXPECT_TRUE(result.answer.ok) << name << ": " << result.answer.json;
    return result.answered ? result.value() : json();
  }

  // Needs an open vault. The session is asked anew on each call, so after another vault has been
  // opened the checks read that vault's index.
  vantorel_core::db::Pool pool() {
    auto handles = vantorel_lib::commands::session_handles(harness.state);
    EXPECT_TRUE(handles);
    return handles->pool;
  }

  // A note whose file is gone can keep its row with deleted_at set, so such rows are left out
  // here.
  Rows live_paths() { return rows_of(pool(), "SELECT path FROM notes WHERE deleted_at IS NULL ORDER BY path"); }

  // Looks through the events of the whole test, earlier openings included. Callers take front and
  // back of the result as the first and the latest event of that name.
  std::vector<std::string> events_named(const std::string& name) {
    std::vector<std::string> out;
    for (const auto& e : harness.app.events()) {
      if (e.name == name) out.push_back(e.payload_json);
    }
    return out;
  }

  // Waits until `pred` holds over the events sent so far.
  bool wait_until(const std::function<bool()>& pred, std::chrono::milliseconds timeout = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      if (pred()) return true;
      std::this_thread::sleep_for(20ms);
    }
    // One last look after the deadline catches a condition that came true during the final sleep.
    return pred();
  }

  // A vault with notes that has been indexed once and closed again.
  fs::path indexed_vault(const std::string& name, const std::vector<std::string>& notes) {
    const fs::path root = temp_home_.make_dir(name);
    for (const auto& note : notes) write_file(root / note, "# " + note + "\n\nbody of " + note + "\n");
    ok("vault_pick_existing", {{"path", root.string()}});
    ok("vault_close");
    // The session reports and records the resolved path. Where the temporary folder is reached
    // through a link, the plain path would not compare equal to it.
    return fs::canonical(root);
  }
};

TEST_F(VaultSessionTest, CreateNewWritesTheWelcomeNoteAndRecordsTheVault) {
  struct Case {
    json locale;
    std::size_t bytes;
    const char* sha256;
  };
  // The ja locale is recognised in other letter case and with an underscore, while null and the
  // too short "j" both fall back to the same default note. Size and hash pin each text to the
  // byte, so any edit of a welcome note has to be carried over here.
  const Case cases[] = {
      {"JA_jp", 1391, "c3218695e69621fd73b6f0fed81d23007d50f9e3ef42f489ac3a16893c42941a"},
      {nullptr, 969, "ef3f720bda2442bd3586327c73a71c0886ffbbc77ad9e185c9b809214d97351f"},
      {"j", 969, "ef3f720bda2442bd3586327c73a71c0886ffbbc77ad9e185c9b809214d97351f"},
  };
  int n = 0;
  for (const auto& c : cases) {
    // The counter gives each case a folder of its own, since a folder that already holds a vault
    // would be refused. The parents do not exist yet either, so the command has to create the
    // whole path.
    const fs::path target = temp_home_.root() / ("new" + std::to_string(n++)) / "nested" / "vault";
    const json status = ok("vault_create_new", {{"path", target.string()}, {"locale", c.locale}});
    EXPECT_EQ(status["note_count"], 1);
    EXPECT_EQ(status["has_obsidian"], false);
    const std::string text = vantorel_testing::read_file(target / "Welcome.md");
    EXPECT_EQ(text.size(), c.bytes) << c.locale;
    EXPECT_EQ(vantorel_core::indexer::sha256_hex(text), c.sha256) << c.locale;
    auto recent = vantorel_core::recent::load();
    ASSERT_TRUE(recent);
    ASSERT_FALSE(recent->recent.empty());
    EXPECT_EQ(recent->recent.front(), fs::canonical(target).string());
    EXPECT_EQ(recent->last, fs::canonical(target).string());
  }
  // No change event has been sent up to here: the welcome note is already counted in the command's
  // own answer, as the note_count of 1 shows.
  EXPECT_TRUE(events_named("vault://changed").empty());
}

TEST_F(VaultSessionTest, CreateNewRefusesOccupiedFoldersAndKeepsAnExistingWelcome) {
  const fs::path obsidian = temp_home_.make_dir("obs");
  fs::create_directories(obsidian / ".obsidian");
  const auto refused = call("vault_create_new", {{"path", obsidian.string()}, {"locale", nullptr}});
  ASSERT_TRUE(refused.answered);
  EXPECT_FALSE(refused.answer.ok);
  EXPECT_EQ(refused.value()["kind"], "VaultNotEmpty");
  EXPECT_NE(refused.value()["message"].get<std::string>().find("(has_obsidian=true)"), std::string::npos);

  const fs::path busy = temp_home_.make_dir("busy");
  // An empty subfolder is enough to make the folder count as occupied. The refusal is worded like
  // the one above and differs in its has_obsidian flag.
  fs::create_directories(busy / "empty-sub");
  const auto occupied = call("vault_create_new", {{"path", busy.string()}, {"locale", nullptr}});
  EXPECT_NE(occupied.value()["message"].get<std::string>().find("(has_obsidian=false)"), std::string::npos);

  const fs::path file = temp_home_.root() / "plain-file";
  write_file(file, "x");
  const auto not_folder = call("vault_create_new", {{"path", file.string()}, {"locale", nullptr}});
  // A path that names a file is reported as another kind of error than a folder that is in use.
  EXPECT_EQ(not_folder.value()["kind"], "InvalidVault");

  // Dot-entries and "Thumbs.db" leave a folder free.
  const fs::path hidden = temp_home_.make_dir("hidden");
  fs::create_directories(hidden / ".git");
  write_file(hidden / "Thumbs.db", "");
  EXPECT_EQ(ok("vault_create_new", {{"path", hidden.string()}, {"locale", nullptr}})["note_count"], 1);
}

TEST_F(VaultSessionTest, PickExistingReconcilesInTheBackgroundAndCloseForgetsTheVault) {
  const fs::path root = indexed_vault("pick", {"a.md", "b.md"});
  // Written while the vault is closed, so no watcher sees it and only the reconcile after the next
  // opening can find it.
  write_file(root / "added-while-closed.md", "# new\n");
  harness.app.events();  // earlier openings' events stay; count only from here
  const std::size_t before = events_named("vault://changed").size();

  const json status = ok("vault_pick_existing", {{"path", root.string()}});
  EXPECT_EQ(status["vault_path"], root.string());
  EXPECT_EQ(status["note_count"], 2);  // answered before the reconcile
  ASSERT_TRUE(wait_until([&] { return events_named("vault://changed").size() > before; }));
  const auto changed = events_named("vault://changed");
  EXPECT_EQ(changed.size(), before + 1);
  // The reconcile reports empty lists even though it has just indexed added-while-closed.md. The
  // new note shows only in the index, so the event has to be taken as a sign that the scan is
  // done, not as a list of what it found.
  EXPECT_EQ(changed.back(), kNoChanges);
  EXPECT_EQ(live_paths(), (Rows{{"a.md"}, {"added-while-closed.md"}, {"b.md"}}));

  ok("vault_close");
  EXPECT_TRUE(ok("vault_status").is_null());
  auto recent = vantorel_core::recent::load();
  ASSERT_TRUE(recent);
  // The vault has been opened twice by now but stands in the list once. Closing keeps that entry
  // and clears only last.
  EXPECT_EQ(recent->recent, std::vector<std::string>{root.string()});
  EXPECT_FALSE(recent->last);
  const auto scan = call("notes_scan");
  EXPECT_EQ(scan.answer.json, R"({"kind":"NoVault","message":"no vault is currently open","retriable":false})");
}

// The background scan lets the first reads after an opening go first: while a
// connection stays lent out it does not start (within its longest wait), and once the
// pool is quiet it runs and reports as usual.
TEST_F(VaultSessionTest, BackgroundReconcileWaitsForTheFirstReads) {
  const fs::path root = indexed_vault("quiet", {"a.md"});
  write_file(root / "added-while-closed.md", "# new\n");
  const std::size_t before = events_named("vault://changed").size();
  ok("vault_pick_existing", {{"path", root.string()}});
  {
    const auto opened = std::chrono::steady_clock::now();
    auto lease = pool().acquire();
    ASSERT_TRUE(lease);
    // Only a lease taken well within the quiet spell shows the wait.
    const bool in_time = std::chrono::steady_clock::now() - opened < 50ms;
    std::this_thread::sleep_for(500ms);
    if (in_time) {
      EXPECT_EQ(events_named("vault://changed").size(), before);
    }
  }
  // The lease went back to the pool when the block above ended, which is what lets the scan start.
  ASSERT_TRUE(wait_until([&] { return events_named("vault://changed").size() > before; }));
  EXPECT_EQ(events_named("vault://changed").back(), kNoChanges);
  EXPECT_EQ(live_paths(), (Rows{{"a.md"}, {"added-while-closed.md"}}));
}

TEST_F(VaultSessionTest, OpeningSurvivesAnUnwritableRecentList) {
  const fs::path root = indexed_vault("recent", {"a.md"});
  const fs::path recent_file = vantorel_core::workspace::platform_root().value() / vantorel_core::recent::kRecentFile;
  fs::remove(recent_file);
  // A folder under the list's own name makes writing the list fail even for the superuser, whom
  // file permissions would not stop. The file has to be removed first, because a folder cannot be
  // created over it.
  fs::create_directories(recent_file);
  const std::size_t before = events_named("vault://changed").size();
  EXPECT_EQ(ok("vault_pick_existing", {{"path", root.string()}})["note_count"], 1);
  EXPECT_TRUE(wait_until([&] { return events_named("vault://changed").size() > before; }));
}

TEST_F(VaultSessionTest, WatcherIndexesOutsideChangesAndSkipsOwnWrites) {
  const fs::path root = indexed_vault("watch", {"a.md"});
  ok("vault_pick_existing", {{"path", root.string()}});
  ASSERT_TRUE(wait_until([&] { return !events_named("vault://changed").empty(); }));
  // Counts the change events whose payload contains the text. The search runs over the raw JSON,
  // so the quotes matter: "x.md" with its quotes does not match a longer name such as "max.md".
  auto events_with = [&](const std::string& text) {
    std::size_t n = 0;
    for (const auto& e : events_named("vault://changed")) n += e.find(text) != std::string::npos;
    return n;
  };

  // Moved in whole: a file created and then written within one batch counts as updated.
  write_file(temp_home_.root() / "x.md", "# x\n");
  fs::rename(temp_home_.root() / "x.md", root / "x.md");
  ASSERT_TRUE(wait_until([&] { return events_with(R"("x.md")") > 0; }));
  EXPECT_EQ(events_with(R"({"inserted":["x.md"],"updated":[],"deleted":[],"renamed":[]})"), 1u)
      << ::testing::PrintToString(events_named("vault://changed"));

  // The id is read before the rename and must still belong to the note at its new path. A rename
  // handled as a deletion and an insertion would give a new id and cut the note off from rows that
  // refer to it, such as its history.
  const std::string id = rows_of(pool(), "SELECT id FROM notes WHERE path = 'a.md'").at(0).at(0);
  fs::rename(root / "a.md", root / "b.md");
  ASSERT_TRUE(wait_until([&] { return events_with(R"("renamed":[{"from":"a.md","to":"b.md"}])") > 0; }));
  EXPECT_EQ(rows_of(pool(), "SELECT id FROM notes WHERE path = 'b.md' AND deleted_at IS NULL"), (Rows{{id}}));

  // The mark has to be set before the write, or the watcher could meet the file first and index it
  // as an outside change.
  vantorel_lib::commands::mark_path_written(harness.state, "own.md");
  write_file(root / "own.md", "# mine\n");
  write_file(root / "theirs.md", "# theirs\n");
  // theirs.md is written after own.md and serves as the signal that the watcher has got this far.
  // The extra half second leaves room for a late event about own.md.
  ASSERT_TRUE(wait_until([&] { return events_with(R"("theirs.md")") > 0; }));
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(events_with(R"("own.md")"), 0u);
}

TEST_F(VaultSessionTest, QueuedBatchesOfAClosedVaultNeverReachTheNextVault) {
  const fs::path a = indexed_vault("va", {"README.md", "one.md"});
  const fs::path b = indexed_vault("vb", {"README.md"});
  ok("vault_pick_existing", {{"path", a.string()}});
  ASSERT_TRUE(wait_until([&] { return !events_named("vault://changed").empty(); }));

  // The test itself holds the index lock of the first vault, so the task that handles the next
  // change has to wait. Keeping it in an optional lets reset release it at a chosen moment and not
  // at the end of the scope.
  std::optional<vantorel_core::IndexLock> held(vantorel_core::IndexLock::acquire(a).value());
  write_file(a / "blocker.md", "# held up\n");  // the task takes this one and waits for the lock
  // The pause lets blocker.md go out as a batch of its own. Without it the deletion below could
  // join the same batch, and nothing would be left waiting in the queue.
  std::this_thread::sleep_for(1500ms);
  fs::remove(a / "README.md");  // this one waits in the queue
  std::this_thread::sleep_for(1500ms);

  // The second vault is opened while the first one's batches are still held up, and the lock is
  // released only afterwards. If those batches run at all, they run with the second vault as the
  // open session.
  ok("vault_pick_existing", {{"path", b.string()}});
  held.reset();
  std::this_thread::sleep_for(1500ms);
  // Both vaults have a README.md on purpose of the check: the deletion from the first one, applied
  // by path to the second one's index, would retire this note and leave the list empty.
  EXPECT_EQ(live_paths(), (Rows{{"README.md"}}));
}

TEST_F(VaultSessionTest, LockStateFromTheSharedFileReachesTheIndexAtOpening) {
  const fs::path root = temp_home_.make_dir("locks");
  write_file(root / "a.md", "# a\n");
  // The lock is in the shared file before the vault is opened for the first time, so the index can
  // have it from nowhere else.
  write_file(root / ".vantorel" / "state.json", R"({"v":1,"notes":{"a.md":{"locked":true,"ts":10}},"folders":{}})");
  ok("vault_pick_existing", {{"path", root.string()}});
  ASSERT_TRUE(wait_until([&] { return !events_named("vault://locks-changed").empty(); }));
  // Exactly one event is sent and its payload is null: it says that locks have changed, not which
  // ones.
  EXPECT_EQ(events_named("vault://locks-changed"), std::vector<std::string>{"null"});
  EXPECT_EQ(rows_of(pool(), "SELECT locked FROM notes WHERE path = 'a.md'"), (Rows{{"1"}}));
}

TEST_F(VaultSessionTest, ScanAndResetKeepHistoryAndLocksWithTheirPaths) {
  const fs::path root = indexed_vault("reset", {"a.md", "b.md", "c.md", "gone.md"});
  ok("vault_pick_existing", {{"path", root.string()}});
  ASSERT_TRUE(wait_until([&] { return !events_named("vault://changed").empty(); }));
  fs::create_directories(root / ".trash");
  fs::rename(root / "gone.md", root / ".trash" / "gone.md");  // the watcher retires it
  ASSERT_TRUE(wait_until([&] { return events_named("vault://changed").back().find("gone.md") != std::string::npos; }));
  // The watcher has already retired gone.md, so the scan finds nothing left to delete and counts
  // the three remaining files as unchanged.
  EXPECT_EQ(ok("notes_scan"), json::parse(R"({"inserted":0,"updated":0,"unchanged":3,"deleted":0,"note_count":3,"damaged_index":null})"));

  auto db = pool();
  auto id_of = [&](const std::string& path) {
    // The comparison gives 1 for a live row and 0 for a retired one, so the descending order
    // prefers the live row. A path that has only a retired row, such as gone.md, still yields its
    // id.
    return rows_of(db, "SELECT id FROM notes WHERE path = '" + path + "' ORDER BY deleted_at IS NULL DESC").at(0).at(0);
  };
  const std::string a = id_of("a.md"), b = id_of("b.md"), gone = id_of("gone.md");
  {
    auto lease = db.acquire();
    ASSERT_TRUE(lease);
    // Three saved versions go to a.md and one to the retired gone.md. The number serves both as
    // the time and as the text, so a.md gets v1, v2 and v3 in that order.
    for (const auto& [id, n] : {std::pair{a, 1}, {a, 2}, {a, 3}, {gone, 1}}) {
      ASSERT_TRUE((*lease)->execute("INSERT INTO note_history (note_id, saved_at, content) VALUES (?, ?, ?)", id, n,
                                    "v" + std::to_string(n)));
    }
    ASSERT_TRUE((*lease)->execute("UPDATE notes SET locked = 1 WHERE id = ?", b));
    // Moving saved versions over to new note ids means updating note_history, and this trigger
    // aborts each such update. The reset therefore fails in the middle of its work and not before
    // it has begun.
    ASSERT_TRUE((*lease)->execute_script(
        "CREATE TRIGGER fail_reattach BEFORE UPDATE ON note_history "
        "BEGIN SELECT RAISE(ABORT, 'injected'); END"));
  }
  // Ids, paths, locks and saved versions as they stand before the failing reset. Afterwards both
  // lists must be equal to these, which shows that a failed reset leaves no half-built index
  // behind.
  const Rows ids_before = rows_of(db, "SELECT id, path, locked FROM notes ORDER BY path");
  const Rows history_before = rows_of(db, "SELECT note_id, content FROM note_history ORDER BY id");

  const auto failed = call("vault_reset_index");
  ASSERT_TRUE(failed.answered);
  EXPECT_FALSE(failed.answer.ok);
  EXPECT_EQ(failed.value()["kind"], "Sql");
  EXPECT_NE(failed.value()["message"].get<std::string>().find("injected"), std::string::npos);
  EXPECT_EQ(rows_of(db, "SELECT id, path, locked FROM notes ORDER BY path"), ids_before);
  EXPECT_EQ(rows_of(db, "SELECT note_id, content FROM note_history ORDER BY id"), history_before);

  {
    auto lease = db.acquire();
    ASSERT_TRUE((*lease)->execute_script("DROP TRIGGER fail_reattach"));
  }
  // The reset builds the rows anew from the files, so the same three notes that the scan counted
  // as unchanged now count as inserted.
  EXPECT_EQ(ok("vault_reset_index"),
            json::parse(R"({"inserted":3,"updated":0,"unchanged":0,"deleted":0,"note_count":3,"damaged_index":null})"));
  const std::string new_a = id_of("a.md"), new_b = id_of("b.md");
  EXPECT_NE(new_a, a);
  // The id of a.md has changed, so its versions can only have followed it by path. The version of
  // gone.md is dropped, since no note at that path is left to carry it.
  EXPECT_EQ(rows_of(db, "SELECT note_id, content FROM note_history ORDER BY id"),
            (Rows{{new_a, "v1"}, {new_a, "v2"}, {new_a, "v3"}}));
  EXPECT_EQ(rows_of(db, "SELECT path FROM notes WHERE locked = 1"), (Rows{{"b.md"}}));
  EXPECT_EQ(rows_of(db, "SELECT COUNT(*) FROM notes WHERE path = 'gone.md'"), (Rows{{"0"}}));
  // The reset removes the retired row from the index but leaves the file in the trash folder
  // alone.
  EXPECT_TRUE(fs::exists(root / ".trash" / "gone.md"));
  (void)new_b;
}

TEST_F(VaultSessionTest, ResetOfADamagedIndexKeepsItAsideAndRebuildsFromTheFiles) {
  std::vector<std::string> names;
  // This many notes spread the database over many pages, so the stretch overwritten below is
  // likely to hit pages in use.
  for (int i = 0; i < 300; ++i) names.push_back("n" + std::to_string(i) + ".md");
  const fs::path root = indexed_vault("damaged", names);
  write_file(root / ".vantorel" / "state.json",
             R"({"v":1,"notes":{"n1.md":{"locked":true,"ts":1700000000000}},"folders":{}})");
  ok("vault_pick_existing", {{"path", root.string()}});
  const fs::path workspace = vantorel_lib::commands::session_handles(harness.state)->pool.workspace_dir();
  {
    auto lease = pool().acquire();
    ASSERT_TRUE(lease);
    // In WAL mode recent changes may still sit in the log next to the database. This moves them
    // into meta.db and empties the log, so the size taken below is settled and the log holds no
    // sound copies of the pages about to be damaged.
    ASSERT_TRUE((*lease)->execute_script("PRAGMA wal_checkpoint(TRUNCATE)"));
  }
  // The middle of the file overwritten, as a failing disk or a careless copy leaves it.
  const fs::path database = workspace / "meta.db";
  const auto size = fs::file_size(database);
  {
    // Opening for both reading and writing keeps the existing content; out alone would empty the
    // file. In a file of 400000 bytes the write covers offsets 200000 to 299999, so the header at
    // the start and the total length stay as they were.
    std::fstream file(database, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(static_cast<std::streamoff>(size / 2));
    const std::string garbage(size / 4, '\x5a');
    file.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
  }

  const json answer = ok("vault_reset_index");
  EXPECT_EQ(answer["inserted"], 300);
  EXPECT_EQ(answer["note_count"], 300);
  ASSERT_TRUE(answer["damaged_index"].is_string()) << answer;
  // damaged_index is a message and not a bare path: it has to mention the version history and name
  // the file that was set aside.
  const std::string told = answer["damaged_index"];
  EXPECT_NE(told.find("version history"), std::string::npos) << told;
  std::vector<fs::path> kept;
  for (const auto& entry : fs::directory_iterator(workspace)) {
    if (entry.path().filename().string().starts_with("meta.db.damaged-")) kept.push_back(entry.path());
  }
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_NE(told.find(kept.front().string()), std::string::npos);
  EXPECT_EQ(fs::file_size(kept.front()), size) << "the damaged file is kept as it was";

  // The new index works: lists, writes, integrity; the lock comes back from state.json.
  EXPECT_EQ(rows_of(pool(), "PRAGMA quick_check"), (Rows{{"ok"}}));
  // A limit of 0 does not cut the list here: all 300 notes come back.
  EXPECT_EQ(ok("notes_list", {{"sort", "TitleAsc"}, {"limit", 0}, {"offset", 0}}).size(), 300u);
  const std::string id = rows_of(pool(), "SELECT id FROM notes WHERE path = 'n2.md'").at(0).at(0);
  ok("note_write", {{"id", id}, {"body", "rewritten\n"}});
  // Polled, because the lock from state.json may reach the new index only after the reset has
  // answered.
  EXPECT_TRUE(wait_until([&] { return rows_of(pool(), "SELECT locked FROM notes WHERE path = 'n1.md'") == Rows{{"1"}}; }));
  // A second reset finds the index sound again.
  EXPECT_TRUE(ok("vault_reset_index")["damaged_index"].is_null());
}

TEST_F(VaultSessionTest, TemplatesFolderFromObsidianSettings) {
  const fs::path root = indexed_vault("tpl", {"a.md"});
  ok("vault_pick_existing", {{"path", root.string()}});
  // Spaces and slashes around the name are trimmed while the slash inside it stays. A name that
  // trims down to nothing, a value that is no string, a repeated key, an array at the top and text
  // that is no JSON all give null and not an error.
  const std::pair<const char*, json> cases[] = {
      {R"({"folder":" /Templates/Daily/ "})", "Templates/Daily"},
      {R"({"folder":"Templates","other":1})", "Templates"},
      {R"({"folder":"///"})", nullptr},
      {R"({"folder":"   "})", nullptr},
      {R"({"folder":3})", nullptr},
      {R"({"folder":"a","folder":"b"})", nullptr},
      {R"(["Templates"])", nullptr},
      {"not json", nullptr},
  };
  for (const auto& [text, expected] : cases) {
    // The vault stays open while the file changes, so the command has to read it again on each
    // call.
    write_file(root / ".obsidian" / "templates.json", text);
    EXPECT_EQ(ok("obsidian_templates_folder"), expected) << text;
  }
  fs::remove(root / ".obsidian" / "templates.json");
  EXPECT_TRUE(ok("obsidian_templates_folder").is_null());
}

TEST_F(VaultSessionTest, EmbedWorkerLeavesChunksPendingWhileTheModelCannotLoad) {
  const fs::path root = indexed_vault("embed", {"a.md", "b.md"});
  ok("vault_pick_existing", {{"path", root.string()}});
  const fs::path model = temp_home_.make_dir("model");
  write_file(model / "model_q4.onnx", "not a model");
  auto broken = std::make_shared<vantorel_lib::embed_engine::EmbedEngine>(model);
  // The worker gets this engine and not the fixture's, which was built without a model folder.
  vantorel_lib::embed_worker::spawn(harness.app, harness.state, broken, runtime.get_executor());

  ASSERT_TRUE(wait_until([&] { return !events_named("embed://progress").empty(); }));
  const std::string pending = rows_of(pool(), "SELECT COUNT(*) FROM chunk_embeddings WHERE status = 'pending'")[0][0];
  EXPECT_NE(pending, "0");
  // The first progress event must agree with the table: all chunks counted as pending, none as
  // active.
  EXPECT_EQ(events_named("embed://progress").front(), R"({"pending":)" + pending + R"(,"active":0})");
  std::this_thread::sleep_for(1s);
  // A model that fails to load must not be held against the chunks: after a second in which the
  // worker can try, none of them is marked as failed.
  EXPECT_EQ(rows_of(pool(), "SELECT COUNT(*) FROM chunk_embeddings WHERE status = 'failed'"), (Rows{{"0"}}));
}

TEST_F(VaultSessionTest, EmbedWorkerWaitsForTheModelAndThenEmbedsEveryChunk) {
  const fs::path stand_in = fs::path(VANTOREL_SOURCE_DIR) / ".deps/test-model/model.onnx";
  if (!fs::exists(stand_in)) GTEST_SKIP() << "test model missing (run scripts/setup): " << stand_in;
  const fs::path root = indexed_vault("embed-model", {"a.md", "b.md", "c.md"});
  ok("vault_pick_existing", {{"path", root.string()}});
  const fs::path model = temp_home_.make_dir("model");
  fs::copy_file(stand_in, model / "model_q4.onnx");  // tokenizer.json still missing
  auto engine_ptr = std::make_shared<vantorel_lib::embed_engine::EmbedEngine>(model);
  vantorel_lib::embed_worker::spawn(harness.app, harness.state, engine_ptr, runtime.get_executor());

  ASSERT_TRUE(wait_until([&] { return !events_named("embed://progress").empty(); }));
  std::this_thread::sleep_for(1s);
  // With only half of the model folder in place, each chunk has to stay pending, neither embedded
  // nor failed.
  EXPECT_EQ(rows_of(pool(), "SELECT COUNT(*) FROM chunk_embeddings WHERE status <> 'pending'"), (Rows{{"0"}}));

  // Nothing but this file changes, and the worker is not started again, so it has to notice by
  // itself that the model can now be loaded.
  write_file(model / "tokenizer.json", tiny::definition().dump());
  // Waits for both the rows and the latest event. The table can be ahead of the event, so waiting
  // for the rows alone might leave an older progress report as the last one below.
  ASSERT_TRUE(wait_until(
      [&] {
        return rows_of(pool(), "SELECT COUNT(*) FROM chunk_embeddings WHERE status <> 'active'") == Rows{{"0"}} &&
               events_named("embed://progress").back().starts_with(R"({"pending":0,)");
      },
      30s));
  const auto progress = events_named("embed://progress");
  const std::string total = rows_of(pool(), "SELECT COUNT(*) FROM chunk_embeddings")[0][0];
  EXPECT_EQ(progress.back(), R"({"pending":0,"active":)" + total + "}");
}

TEST_F(VaultSessionTest, OpeningSucceedsWhileAHeadlessServerWritesTheVault) {
  const fs::path root = indexed_vault("shared", {"a.md"});
  std::string input =
      R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-11-25","capabilities":{},)"
      R"("clientInfo":{"name":"t","version":"1"}}})" "\n"
      R"({"jsonrpc":"2.0","method":"notifications/initialized"})" "\n";
  // Each request is one line of JSON. The 40 calls carry ids 10 to 49, clear of the id 1 used by
  // the handshake, and each creates a note at a path of its own.
  for (int i = 0; i < 40; ++i) {
    input += json{{"jsonrpc", "2.0"},
                  {"id", 10 + i},
                  {"method", "tools/call"},
                  {"params", {{"name", "create_note"}, {"arguments", {{"path", "mcp/n" + std::to_string(i)}, {"content", "# n\n"}}}}}}
                 .dump() +
             "\n";
  }
  headless_support::Exchange server_run;
  // The server runs on its own thread so that its writes overlap with the openings below. It fills
  // server_run there, which may be read only after the join.
  std::thread server([&] { server_run = headless_support::run_with_input({"mcp", "--vault", root.string()}, input); });
  // The vault is opened again without being closed in between, and ok records a failure for any
  // opening that does not succeed while the server is writing.
  for (int i = 0; i < 3; ++i) ok("vault_pick_existing", {{"path", root.string()}});
  server.join();
  EXPECT_EQ(server_run.status, 0) << server_run.err;
  // This scan takes in whatever the index does not have yet, so the count does not depend on how
  // far the watcher has got. a.md and the 40 notes from the server make 41.
  ok("notes_scan");
  EXPECT_EQ(ok("vault_status")["note_count"], 41);
}

}  // namespace
