// The scripted picker answers: one line per call, the options logged, cancel as null, a
// save answer recorded as a save-dialog path; and nothing scripted without automation.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "webview/scripted_dialogs.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using vantorel_lib::state::AppState;
using vantorel_lib::webview::dialogs::ScriptedDialogs;

// Each test gets a directory of its own, named after the process id and the test name, so tests
// running in parallel processes never share an answers file or a log.
class ScriptedDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("vantorel-scripted-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A process id can come round again after a run that died before TearDown, so leftovers are
    // cleared before the directory is made.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  // Opening without append replaces the whole file on each call. The temporary stream closes at
  // the end of the statement, so the text is on disk before the next read.
  void write_answers(const std::string& text) { std::ofstream(dir_ / "answers") << text; }
  // A log that does not exist reads as an empty string.
  std::string read_log() {
    std::ifstream in(dir_ / "log");
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
  }
  fs::path dir_;
};

TEST_F(ScriptedDialogsTest, AnswersLineByLineLogsOptionsAndRecordsOnlySaves) {
  // Four lines serve five calls. The second is a literal null for a cancelled dialog, while the
  // fifth call gets null because the lines have run out.
  write_answers("\"/home/u/Vault\"\nnull\n\"/home/u/out.html\"\n\"/home/u/opened.md\"\n");
  ScriptedDialogs dialogs(dir_ / "answers", dir_ / "log");
  AppState state;

  const json open_options = {{"directory", true}, {"multiple", false}, {"title", "Create New Vault"}};
  EXPECT_EQ(dialogs.answer(false, open_options, &state), "/home/u/Vault");
  EXPECT_TRUE(dialogs.answer(true, json{{"defaultPath", "x.html"}}, &state).is_null());  // cancelled save
  EXPECT_EQ(dialogs.answer(true, json{{"defaultPath", "out.html"}}, &state), "/home/u/out.html");
  EXPECT_EQ(dialogs.answer(false, json::object(), &state), "/home/u/opened.md");
  EXPECT_TRUE(dialogs.answer(false, json::object(), &state).is_null());  // no lines left

  // Only a call with true as its first argument and a path as its answer may add to the set.
  EXPECT_TRUE(state.save_dialog_paths.contains("/home/u/out.html"));
  EXPECT_FALSE(state.save_dialog_paths.contains("/home/u/Vault"));
  EXPECT_FALSE(state.save_dialog_paths.contains("/home/u/opened.md"));

  std::istringstream log(read_log());
  std::string line;
  std::vector<json> logged;
  while (std::getline(log, line)) logged.push_back(json::parse(line));
  // The call that found no line left is logged too. The assertion stops the test before the
  // indexing below could run past the end.
  ASSERT_EQ(logged.size(), 5u);
  EXPECT_EQ(logged[0], open_options);
  EXPECT_EQ(logged[2], (json{{"defaultPath", "out.html"}}));
}

TEST_F(ScriptedDialogsTest, LinesAppendedLaterAreAnsweredInTurn) {
  write_answers("");
  ScriptedDialogs dialogs(dir_ / "answers", std::nullopt);
  EXPECT_TRUE(dialogs.answer(false, json::object(), nullptr).is_null());
  // The object has already answered once from the empty file, so it must look at the file again to
  // find "/a". The line that is not JSON gives null instead of an exception, even for a save
  // without a state.
  write_answers("\"/a\"\nnot json\n");
  EXPECT_EQ(dialogs.answer(false, json::object(), nullptr), "/a");
  EXPECT_TRUE(dialogs.answer(true, json::object(), nullptr).is_null());
  EXPECT_FALSE(fs::exists(dir_ / "log"));
}

TEST_F(ScriptedDialogsTest, OnlyUnderAutomationWithAnAnswersFile) {
  // Only the path is set and the file is never written, so an object is created even when the file
  // does not exist yet.
  const std::string answers = (dir_ / "answers").string();
  ::unsetenv("VANTOREL_TEST_DIALOG_ANSWERS");
  EXPECT_EQ(ScriptedDialogs::from_environment(true), nullptr);
  ::setenv("VANTOREL_TEST_DIALOG_ANSWERS", answers.c_str(), 1);
  EXPECT_EQ(ScriptedDialogs::from_environment(false), nullptr);
  EXPECT_NE(ScriptedDialogs::from_environment(true), nullptr);
  ::unsetenv("VANTOREL_TEST_DIALOG_ANSWERS");
}

}  // namespace
