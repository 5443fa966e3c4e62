// Stars and locks through the dispatcher, on a real vault folder and its database.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <mutex>
#include <thread>

#include <spdlog/sinks/ringbuffer_sink.h>

#include "search_fixture.hpp"
#include "vantorel_core/state_sync.hpp"
#include "vantorel_lib/logging.hpp"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;
using vantorel_testing::Rows;
using vantorel_testing::write_file;

// Checks that stars and locks reach the database, and that locks are also recorded in the vault's
// .vantorel/state.json. SetUp indexes three notes, marks one as deleted and opens the session, so
// live and trashed rows can be compared. A lock command changes the database and then records an
// entry with a timestamp, keyed by path. The last two tests cover a state file that cannot be
// written and a lock change that has to wait for the vault's mutex.
class NoteFlagsTest : public vantorel_testing::SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    if (HasFatalFailure()) return;
    write_note("a.md", "# A\n");
    write_note("Work/b.md", "# B\n");
    write_note("gone.md", "# Gone\n");
    scan();
    // Only the row is marked, after the scan has created it; the file stays where it was.
    run("UPDATE notes SET deleted_at = 1 WHERE path = 'gone.md'");
    open_session();
  }

  fs::path state_file() const { return vault_ / ".vantorel" / "state.json"; }

  // The state file's content, or null when there is none.
  json state_json() const {
    if (!fs::exists(state_file())) return nullptr;
    return json::parse(vantorel_testing::read_file(state_file()));
  }

  // The query does not filter on deleted_at, so it finds the trashed row.
  std::string gone_id() const { return scalar("SELECT id FROM notes WHERE path = 'gone.md'"); }

  json set(const char* command, const json& args) { return call(command, args.dump()); }
};

TEST_F(NoteFlagsTest, EveryCommandNeedsAnOpenVault) {
  // SetUp has already opened a session, so it is dropped here to reach the state without a vault.
  harness.state.session.reset();
  for (const auto& [command, args] : std::vector<std::pair<const char*, json>>{
           {"note_set_starred", {{"id", "x"}, {"value", true}}},
           {"note_set_locked", {{"id", "x"}, {"value", true}}},
           {"folder_set_locked", {{"path", "x"}, {"value", true}}},
           {"vault_locks", json::object()}}) {
    EXPECT_EQ(call(command, args.dump(), false),
              (json{{"kind", "NoVault"}, {"message", "no vault is currently open"}, {"retriable", false}}))
        << command;
  }
}

TEST_F(NoteFlagsTest, FolderLockStoresTheBarePathAndRecordsItInTheStateFile) {
  EXPECT_EQ(set("folder_set_locked", {{"path", " /Archive/ "}, {"value", true}}), nullptr);
  // The spaces and slashes around the name are trimmed for the row and for the key in the state
  // file alike.
  EXPECT_EQ(rows("SELECT path FROM folder_locks"), (Rows{{"Archive"}}));
  const json entry = state_json()["folders"]["Archive"];
  EXPECT_EQ(entry["locked"], true);
  EXPECT_TRUE(entry["ts"].is_number_integer());

  // Locking again keeps the first lock time.
  run("UPDATE folder_locks SET locked_at = 5");
  set("folder_set_locked", {{"path", "Archive"}, {"value", true}});
  // The 5 cannot be mistaken for a current clock time, so finding it again shows that the second
  // lock left the stored time alone.
  EXPECT_EQ(scalar("SELECT locked_at FROM folder_locks"), "5");
  EXPECT_EQ(call("vault_locks"), (json{{"note_ids", json::array()}, {"folder_paths", {"Archive"}}}));

  // An unlock is an entry of its own, also for a folder that was never locked.
  set("folder_set_locked", {{"path", "Archive"}, {"value", false}});
  set("folder_set_locked", {{"path", "Never"}, {"value", false}});
  EXPECT_TRUE(rows("SELECT path FROM folder_locks").empty());
  // The table holds only folders that are locked, while the state file keeps an entry with locked
  // set to false. That entry is how an unlock differs from a folder nobody touched.
  EXPECT_EQ(state_json()["folders"]["Archive"]["locked"], false);
  EXPECT_EQ(state_json()["folders"]["Never"]["locked"], false);
}

TEST_F(NoteFlagsTest, FolderPathsThatNameNoFolderChangeNothing) {
  // Nothing is left of these paths after trimming. The command still answers with success, but
  // adds no row and creates no state file.
  for (const char* path : {"", "/", "  ", " // "}) {
    EXPECT_EQ(set("folder_set_locked", {{"path", path}, {"value", true}}), nullptr) << '"' << path << '"';
  }
  EXPECT_TRUE(rows("SELECT path FROM folder_locks").empty());
  EXPECT_FALSE(fs::exists(state_file()));
}

TEST_F(NoteFlagsTest, DecomposedFolderNamesAreStoredComposedButRecordedAsGiven) {
  const std::string decomposed = "Cafe\xCC\x81";  // e + combining acute
  const std::string composed = "Caf\xC3\xA9";
  set("folder_set_locked", {{"path", decomposed + "/"}, {"value", true}});
  EXPECT_EQ(rows("SELECT path FROM folder_locks"), (Rows{{composed}}));
  const json folders = state_json()["folders"];
  // The two spellings are different byte strings, so a lookup by one does not find the other. The
  // recorded key keeps the given spelling and loses only the trailing slash.
  EXPECT_TRUE(folders.contains(decomposed));
  EXPECT_FALSE(folders.contains(composed));
}

TEST_F(NoteFlagsTest, NoteLocksTouchOnlyLiveNotesWhileStarsTouchEveryRow) {
  const std::string a = id_of("a.md");
  const std::string gone = gone_id();

  set("note_set_locked", {{"id", gone}, {"value", true}});
  set("note_set_locked", {{"id", "no-such-id"}, {"value", true}});
  // Locking a trashed or unknown note succeeds without changing a row, and so nothing is recorded
  // either.
  EXPECT_EQ(scalar("SELECT locked FROM notes WHERE id = '" + gone + "'"), "0");
  EXPECT_FALSE(fs::exists(state_file()));

  set("note_set_starred", {{"id", gone}, {"value", true}});
  set("note_set_starred", {{"id", "no-such-id"}, {"value", true}});
  // Stars ignore deleted_at, so a trashed note can be starred and unstarred.
  EXPECT_EQ(scalar("SELECT starred FROM notes WHERE id = '" + gone + "'"), "1");
  set("note_set_starred", {{"id", gone}, {"value", false}});
  EXPECT_EQ(scalar("SELECT starred FROM notes WHERE id = '" + gone + "'"), "0");

  set("note_set_locked", {{"id", a}, {"value", true}});
  EXPECT_EQ(scalar("SELECT locked FROM notes WHERE id = '" + a + "'"), "1");
  const json entry = state_json()["notes"]["a.md"];
  EXPECT_EQ(entry["locked"], true);
  EXPECT_TRUE(entry["ts"].is_number_integer());
  EXPECT_FALSE(state_json()["folders"].contains("a.md"));

  // Only direct locks of live notes are listed; a locked note in the trash is not.
  run("UPDATE notes SET locked = 1 WHERE id = ?", gone);
  set("folder_set_locked", {{"path", "Work"}, {"value", true}});
  // Work/b.md lies in the locked folder but is not listed itself, and the trashed note is left out
  // although its locked column is 1.
  EXPECT_EQ(call("vault_locks"), (json{{"note_ids", {a}}, {"folder_paths", {"Work"}}}));

  set("note_set_locked", {{"id", a}, {"value", false}});
  EXPECT_EQ(scalar("SELECT locked FROM notes WHERE id = '" + a + "'"), "0");
  EXPECT_EQ(state_json()["notes"]["a.md"]["locked"], false);
}

TEST_F(NoteFlagsTest, AStateFileThatCannotBeWrittenIsLoggedAndTheLockHolds) {
  // A file where the state folder should be: no write can succeed, whoever runs the test.
  write_file(vault_ / ".vantorel", "in the way");
  auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(8);
  // The pattern prints level, logger name and message, which gives the line start compared below.
  // The buffer holds eight lines, more than the two expected, so none is pushed out.
  sink->set_pattern("%l %n %v");
  auto logger = vantorel_lib::logging::logger("vantorel_lib::commands");
  logger->sinks().push_back(sink);

  EXPECT_EQ(set("folder_set_locked", {{"path", "Work/"}, {"value", true}}), nullptr);
  EXPECT_EQ(set("note_set_locked", {{"id", id_of("a.md")}, {"value", true}}), nullptr);
  // The sink was added to a logger that the commands use as well, so it must come off again or
  // later tests would still write to it.
  logger->sinks().pop_back();

  EXPECT_EQ(rows("SELECT path FROM folder_locks"), (Rows{{"Work"}}));
  EXPECT_EQ(scalar("SELECT locked FROM notes WHERE path = 'a.md'"), "1");
  const auto lines = sink->last_formatted();
  // This has to be a fatal check, because the loop below reads lines[0] and lines[1].
  ASSERT_EQ(lines.size(), 2u);
  for (auto [line, path] : {std::pair{lines[0], "\"Work\""}, std::pair{lines[1], "\"a.md\""}}) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    // Only the start and end of the line are compared; the error text between them can differ
    // between systems.
    EXPECT_TRUE(line.starts_with("warning vantorel_lib::commands state_sync: record_change failed error=\"")) << line;
    EXPECT_TRUE(line.ends_with(std::string(" path=") + path)) << line;
  }
}

// A lock change waits for a running sync pass and the other way round: a pass that
// read the old state file between the row update and the file record would undo it.
TEST_F(NoteFlagsTest, LockChangesWaitForTheVaultsSyncMutex) {
  const std::string a = id_of("a.md");
  const auto lock_rows = [&] {
    return rows("SELECT (SELECT locked FROM notes WHERE path = 'a.md'), (SELECT COUNT(*) FROM folder_locks)");
  };
  auto vault_mutex = vantorel_core::state_sync::vault_mutex(vault_);
  // The lock is declared after the mutex handle, so at the end of the test it is released before
  // the handle goes away.
  std::unique_lock held(*vault_mutex);

  for (const auto& [command, args] : std::vector<std::pair<const char*, json>>{
           {"note_set_locked", {{"id", a}, {"value", true}}},
           {"folder_set_locked", {{"path", "Work"}, {"value", true}}}}) {
    const Rows before = lock_rows();
    auto answered = std::make_shared<std::promise<vantorel_lib::InvokeAnswer>>();
    auto future = answered->get_future();
    // call returns the finished answer and would block here, as this thread holds the mutex the
    // command waits for. The handler is therefore invoked directly with a callback.
    ASSERT_TRUE(vantorel_lib::invoke_handler(harness.services(&no_model), command, args.dump(),
                                             [answered](vantorel_lib::InvokeAnswer answer) {
                                               answered->set_value(std::move(answer));
                                             }));
    // A timeout means the command is still waiting. The unchanged rows then show that it takes the
    // mutex before it touches the database, not just before it writes the file.
    EXPECT_EQ(future.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout) << command;
    EXPECT_EQ(lock_rows(), before) << command;
    held.unlock();
    ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready) << command;
    EXPECT_TRUE(future.get().ok);
    EXPECT_NE(lock_rows(), before) << command;
    // The mutex is taken again so that the next command meets it locked too.
    held.lock();
  }
  EXPECT_EQ(scalar("SELECT locked FROM notes WHERE id = '" + a + "'"), "1");
  EXPECT_EQ(rows("SELECT path FROM folder_locks"), (Rows{{"Work"}}));
}

}  // namespace
