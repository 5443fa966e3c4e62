// Tests of the shared lock-state file: reading rules, merging and sync conflict copies
#include "vantorel_core/state_sync.hpp"

#include <gtest/gtest.h>

#include "vantorel_testing/temp_home.hpp"
#include "vault_files_support.hpp"

namespace fs = std::filesystem;
using vantorel_core::state_sync::LockEntry;
using vantorel_core::state_sync::SharedState;
using vantorel_testing::read_file;
using vantorel_testing::write_file;
namespace state_sync = vantorel_core::state_sync;

// Pins down how the lock state in .vantorel/state.json is parsed, merged, written and reconciled
// with conflict copies beside it. Tests put files on disk or call record_change and write_state,
// then compare the result of read() with an expected state. The reading side is lenient where
// parse is strict: damaged content counts as an empty state. Merging goes by entry time, whereas
// recording a change overwrites the entry regardless of time.
class StateSyncTest : public vantorel_testing::TempHomeTest {
 protected:
  fs::path vault_ = temp_home_.make_dir("vault");
  fs::path folder_ = vault_ / ".vantorel";
  fs::path file_ = folder_ / "state.json";

  // Goes through the merging reader, so a call can rewrite state.json and delete conflict copies;
  // check the earlier state of the disk before calling it. A failed read is recorded and gives an
  // empty state.
  SharedState read() {
    auto state = state_sync::read_with_conflict_merge(vault_);
    EXPECT_TRUE(state);
    return state ? *state : SharedState{};
  }
};

TEST_F(StateSyncTest, MissingFolderReadsEmptyAndRecordCreatesIt) {
  EXPECT_EQ(read(), SharedState{});
  // Reading must leave the vault untouched; the folder appears only with the first recorded
  // change.
  EXPECT_FALSE(fs::exists(folder_));

  ASSERT_TRUE(state_sync::record_change(vault_, "Notes/A.md", true, false, 42));
  // The exact text fixes the format: two-space indent, `locked` before `ts`, and an empty map kept
  // as {}.
  EXPECT_EQ(read_file(file_),
            "{\n  \"v\": 1,\n  \"notes\": {\n    \"Notes/A.md\": {\n      \"locked\": true,\n      \"ts\": 42\n"
            "    }\n  },\n  \"folders\": {}\n}");
}

TEST_F(StateSyncTest, FileListsPathsInByteOrderWithoutFinalLineFeed) {
  SharedState state;
  state.v = 7;
  state.notes["a.md"] = {true, 1};
  state.notes["Z.md"] = {false, 2};
  state.folders["Ärger"] = {true, 3};
  ASSERT_TRUE(state_sync::write_state(vault_, state));
  const std::string text = read_file(file_);
  EXPECT_EQ(text.rfind("{\n  \"v\": 7,", 0), 0u);
  // Byte order puts 'Z' (0x5A) before 'a' (0x61); an order that ignores case would turn them
  // round.
  EXPECT_LT(text.find("Z.md"), text.find("a.md"));
  EXPECT_NE(text.find("\"Ärger\""), std::string::npos);  // UTF-8, not escaped
  EXPECT_EQ(text.back(), '}');
  EXPECT_EQ(read(), state);
}

TEST_F(StateSyncTest, ReadingRules) {
  const std::string one = R"({"v": 1, "notes": {"a": {"locked": true, "ts": 5}}, "folders": {}})";
  SharedState expected;
  expected.notes["a"] = {true, 5};
  struct Case {
    std::string text;
    bool valid;
  };
  // Key order and an unknown top-level key do not matter, but a missing or repeated key, a wrong
  // type or trailing text spoils the whole file. Numbers must be integers in range: 4294967296 is
  // one past the unsigned 32-bit maximum, 9223372036854775808 one past the signed 64-bit one, and
  // 1.0 is refused although its value is whole.
  const Case cases[] = {
      {one, true},
      {R"({"folders": {}, "extra": [1], "notes": {"a": {"ts": 5, "locked": true}}, "v": 1})", true},
      {"", false},
      {"[]", false},
      {"{}", false},
      {one + " trailing", false},
      {R"({"v": 1, "v": 1, "notes": {}, "folders": {}})", false},
      {R"({"v": -1, "notes": {}, "folders": {}})", false},
      {R"({"v": 4294967296, "notes": {}, "folders": {}})", false},
      {R"({"v": 1.0, "notes": {}, "folders": {}})", false},
      {R"({"v": 1, "notes": {"a": {"locked": true}}, "folders": {}})", false},
      {R"({"v": 1, "notes": {"a": {"locked": 1, "ts": 5}}, "folders": {}})", false},
      {R"({"v": 1, "notes": {"a": {"locked": true, "ts": 9223372036854775808}}, "folders": {}})", false},
      {R"({"v": 1, "notes": {"a": {"locked": true, "ts": 5.5}}, "folders": {}})", false},
      {R"({"v": 1, "notes": {"a": {"locked": true, "ts": 5, "ts": 6}}, "folders": {}})", false},
      {R"({"v": 1, "notes": [], "folders": {}})", false},
  };
  for (const auto& c : cases) {
    auto parsed = state_sync::parse(c.text);
    EXPECT_EQ(parsed.has_value(), c.valid) << c.text;
    if (parsed) {
      EXPECT_EQ(*parsed, expected) << c.text;
    }
    write_file(file_, c.text);
    // What parse refuses, the reader turns into an empty state instead of an error.
    EXPECT_EQ(read(), c.valid ? expected : SharedState{}) << c.text;
  }
}

// A recorded change reads the file, alters one entry and writes the known fields back, so keys
// that SharedState has no field for are lost.
TEST_F(StateSyncTest, UnknownKeyIsDroppedAtNextWrite) {
  write_file(file_, R"({"v": 3, "notes": {}, "folders": {}, "device": "laptop"})");
  ASSERT_TRUE(state_sync::record_change(vault_, "F", true, true, 1));
  const std::string text = read_file(file_);
  EXPECT_EQ(text.find("device"), std::string::npos);
  EXPECT_NE(text.find("\"v\": 3"), std::string::npos);  // the version read is written back
}

// The later time wins whichever side it is on, and on equal times locked wins: unlocked at 5
// merged with locked at 5 gives locked at 5. Entries found only in the source are added, while the
// target keeps its own version, 2 and not 9.
TEST(StateMergeTest, NewestWinsAndLockedWinsTies) {
  struct Case {
    LockEntry target;
    LockEntry source;
    LockEntry expected;
  };
  const Case cases[] = {
      {{false, 5}, {true, 4}, {false, 5}},
      {{false, 5}, {true, 5}, {true, 5}},
      {{true, 5}, {false, 5}, {true, 5}},
      {{true, 5}, {false, 6}, {false, 6}},
  };
  for (const auto& c : cases) {
    SharedState target;
    target.v = 2;
    target.notes["n"] = c.target;
    SharedState source;
    source.v = 9;
    source.notes["n"] = c.source;
    source.folders["only-in-source"] = {true, 1};
    state_sync::merge_into(target, source);
    EXPECT_EQ(target.notes["n"], c.expected);
    EXPECT_EQ(target.folders["only-in-source"], (LockEntry{true, 1}));
    EXPECT_EQ(target.v, 2u);
  }
}

TEST(StateConflictNameTest, WhichNamesAreCopies) {
  for (const char* name : {"state 2.json", "state (conflicted copy).json", "state.sync-conflict-1.json"}) {
    EXPECT_TRUE(state_sync::is_conflict_copy_name(name)) << name;
  }
  // The state file itself and its temporary file must not pass for copies, since merged copies are
  // deleted. The match minds case, and a name with the byte 0xFF, which is not valid UTF-8, is
  // turned down.
  for (const char* name : {"state.json", "state.json.tmp", "mystate.json", "State 2.json", "state \xFF.json"}) {
    EXPECT_FALSE(state_sync::is_conflict_copy_name(name)) << name;
  }
}

TEST_F(StateSyncTest, ConflictCopyIsMergedThenDeleted) {
  write_file(file_, R"({"v": 1, "notes": {"A": {"locked": true, "ts": 10}}, "folders": {}})");
  write_file(folder_ / "state 2.json",
             R"({"v": 1, "notes": {"A": {"locked": false, "ts": 20}, "B": {"locked": true, "ts": 15}}, "folders": {}})");
  // This is no conflict copy, so it must not be merged, nor may it block the rewrite, which needs
  // this same name.
  write_file(folder_ / "state.json.tmp", "left over from an interrupted write");

  SharedState expected;
  // A is locked at 10 in the file and unlocked at 20 in the copy, so the unlock wins; B exists
  // only in the copy and is taken over.
  expected.notes["A"] = {false, 20};
  expected.notes["B"] = {true, 15};
  EXPECT_EQ(read(), expected);
  EXPECT_FALSE(fs::exists(folder_ / "state 2.json"));
  // read_file looks at state.json alone, which proves that the merged state was stored and not
  // just returned.
  auto stored = state_sync::read_file(file_);
  ASSERT_TRUE(stored);
  EXPECT_EQ(*stored, expected);
}

// A copy may go only after the merged state is stored; otherwise B, which no other file holds,
// would be lost. The caller still gets the merged state although the write failed.
TEST_F(StateSyncTest, CopiesStayWhenTheMergedStateCannotBeWritten) {
  write_file(file_, R"({"v": 1, "notes": {"A": {"locked": true, "ts": 10}}, "folders": {}})");
  const std::string copy = R"({"v": 1, "notes": {"B": {"locked": true, "ts": 15}}, "folders": {}})";
  write_file(folder_ / "state 2.json", copy);
  fs::create_directory(folder_ / "state.json.tmp");  // makes the rewrite fail

  SharedState expected;
  expected.notes["A"] = {true, 10};
  expected.notes["B"] = {true, 15};
  EXPECT_EQ(read(), expected);
  EXPECT_EQ(read_file(folder_ / "state 2.json"), copy);
  EXPECT_EQ(read_file(file_), R"({"v": 1, "notes": {"A": {"locked": true, "ts": 10}}, "folders": {}})");

  fs::remove(folder_ / "state.json.tmp");
  // With the obstacle gone, the next read repeats the merge, stores it and only then drops the
  // copy.
  EXPECT_EQ(read(), expected);
  EXPECT_FALSE(fs::exists(folder_ / "state 2.json"));
}

// One unreadable copy does not keep the valid one from being merged and removed. The damaged file
// stays on disk, and the log names it.
TEST_F(StateSyncTest, DamagedCopyIsKeptAndLogged) {
  write_file(file_, R"({"v": 1, "notes": {}, "folders": {}})");
  write_file(folder_ / "state 2.json", R"({"v": 1, "notes": {"A": {"locked": true, "ts": 10}}, "folders": {}})");
  write_file(folder_ / "state 3.json", R"({"v": 1, "notes": {"B": {"locked": tr)");
  vault_files_test::LogCapture log;
  SharedState expected;
  expected.notes["A"] = {true, 10};
  EXPECT_EQ(read(), expected);
  EXPECT_FALSE(fs::exists(folder_ / "state 2.json"));
  EXPECT_TRUE(fs::exists(folder_ / "state 3.json"));
  EXPECT_NE(log.text().find("state_sync: conflict copy is not a valid state file"), std::string::npos);
  EXPECT_NE(log.text().find("state 3.json"), std::string::npos);
}

TEST_F(StateSyncTest, FailedRewriteLeavesOldFile) {
  ASSERT_TRUE(state_sync::record_change(vault_, "kept.md", true, false, 1));
  const std::string before = read_file(file_);
  SharedState big;
  for (int i = 0; i < 2000; ++i) big.notes["note-" + std::to_string(i) + ".md"] = {true, i};
  {
    // The limit is 16 bytes above the old file's size and far below what 2000 entries need, so the
    // write breaks off part-way. The block lifts the limit again before the test goes on.
    vault_files_test::FileSizeLimit limit(before.size() + 16);
    auto written = state_sync::write_state(vault_, big);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().variant_name(), "Io");
  }
  EXPECT_EQ(read_file(file_), before);
}

// Unlike a merge, recording does not compare times: the unlock at 50 replaces the lock at 100. The
// fourth argument picks the folder map, so the same path can have an entry in both maps.
TEST_F(StateSyncTest, RecordChangeReplacesWhateverTheStoredTime) {
  ASSERT_TRUE(state_sync::record_change(vault_, "n.md", true, false, 100));
  ASSERT_TRUE(state_sync::record_change(vault_, "n.md", false, false, 50));
  ASSERT_TRUE(state_sync::record_change(vault_, "n.md", true, true, 7));
  SharedState expected;
  expected.notes["n.md"] = {false, 50};
  expected.folders["n.md"] = {true, 7};
  EXPECT_EQ(read(), expected);
}

// A missing file is an error, but one that can be read and not parsed gives an empty state.
TEST_F(StateSyncTest, ReadFileReportsOnlyUnreadableFiles) {
  EXPECT_FALSE(state_sync::read_file(file_));
  write_file(file_, "not json");
  auto damaged = state_sync::read_file(file_);
  ASSERT_TRUE(damaged);
  EXPECT_EQ(*damaged, SharedState{});
}
