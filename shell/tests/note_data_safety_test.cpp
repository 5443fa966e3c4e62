// Saved texts that must not vanish: two writers on one note, a save the index cannot
// take, and a folder deleted while a headless server creates notes in it. Real files,
// the real database and the real `vantorel mcp` process.
#include <filesystem>
#include <future>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <spdlog/sinks/ringbuffer_sink.h>

#include <nlohmann/json.hpp>

#include "headless_support.hpp"
#include "search_fixture.hpp"
#include "vantorel_lib/logging.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using vantorel_testing::read_file;
using vantorel_testing::write_file;

const std::string kInitialize =
    R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-11-25","capabilities":{},"clientInfo":{"name":"t","version":"1"}}})"
    "\n"
    R"({"jsonrpc":"2.0","method":"notifications/initialized"})"
    "\n";

std::string tool_call(int id, const std::string& tool, const json& arguments) {
  return json{{"jsonrpc", "2.0"}, {"id", id}, {"method", "tools/call"}, {"params", {{"name", tool}, {"arguments", arguments}}}}
             .dump() +
         "\n";
}

// The answers of a headless server run, by request id; a tool that failed is absent.
std::map<int, json> successful_calls(const headless_support::Exchange& run) {
  std::map<int, json> out;
  for (const auto& message : headless_support::lines_as_json(run.out)) {
    // Id 0 is the initialize request.
    if (!message.contains("id") || !message["id"].is_number() || message["id"] == 0 || !message.contains("result")) {
      continue;
    }
    if (message["result"].value("isError", false)) continue;
    out.emplace(message["id"].get<int>(), message["result"]);
  }
  return out;
}

class NoteDataSafetyTest : public vantorel_testing::SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    if (HasFatalFailure()) return;
    open_session();
  }

  headless_support::Exchange run_server(const std::string& calls) {
    return headless_support::run_with_input({"mcp", "--vault", vault_.string()}, kInitialize + calls);
  }

  std::vector<std::string> history_of(const std::string& id) {
    std::vector<std::string> texts;
    for (auto& row : rows("SELECT content FROM note_history WHERE note_id = '" + id + "' ORDER BY id")) {
      texts.push_back(row.front());
    }
    return texts;
  }
};

TEST_F(NoteDataSafetyTest, ATextAnotherWriterSavedIsKeptWhateverItsAge) {
  write_note("Shared.md", "original\n");
  scan();
  const std::string id = id_of("Shared.md");

  call("note_write", json{{"id", id}, {"body", "page 1\n"}}.dump());
  // The assistant's edit lands between two saves of the page, well inside the window in
  // which the page's own saves collapse into one version.
  const auto edit = run_server(tool_call(1, "edit_note", {{"path", "Shared.md"}, {"old_string", "page 1"}, {"new_string", "assistant"}}));
  ASSERT_EQ(successful_calls(edit).count(1), 1u) << edit.out << edit.err;
  ASSERT_EQ(read_file(vault_ / "Shared.md"), "assistant\n");
  call("note_write", json{{"id", id}, {"body", "page 2\n"}}.dump());
  call("note_write", json{{"id", id}, {"body", "page 3\n"}}.dump());
  // An editor's change is another writer too.
  write_file(vault_ / "Shared.md", "editor\n");
  call("note_write", json{{"id", id}, {"body", "page 4\n"}}.dump());
  // And for the server, the page's text is another writer's.
  const auto update = run_server(tool_call(1, "update_note", {{"path", "Shared.md"}, {"content", "assistant 2\n"}}));
  ASSERT_EQ(successful_calls(update).count(1), 1u) << update.out << update.err;

  // The page's own "page 2" collapsed into the window; every text another writer saved
  // is kept ("page 1" and "page 4" by the server, which did not write them).
  EXPECT_EQ(history_of(id),
            (std::vector<std::string>{"original\n", "page 1\n", "assistant\n", "editor\n", "page 4\n"}));
}

TEST_F(NoteDataSafetyTest, ASaveIsRefusedBeforeTheFileChangesOrAnsweredAsTheSuccessItWas) {
  write_note("Kept.md", "old\n");
  scan();
  const std::string id = id_of("Kept.md");

  // The index refuses writes: nothing is written, the answer says so.
  exec("CREATE TRIGGER read_only BEFORE UPDATE ON notes BEGIN SELECT RAISE(ABORT, 'attempt to write a readonly database'); END");
  const auto refused = call("note_write", json{{"id", id}, {"body", "new\n"}}.dump(), false);
  EXPECT_EQ(refused["kind"], "Sql") << refused;
  EXPECT_NE(refused["message"].get<std::string>().find("readonly"), std::string::npos);
  EXPECT_EQ(read_file(vault_ / "Kept.md"), "old\n");
  exec("DROP TRIGGER read_only");

  // The re-index fails after the file was written: the save happened and is answered so;
  // the replaced text is a version, the failure is logged.
  exec("CREATE TRIGGER no_tags BEFORE INSERT ON tags BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END");
  auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(8);
  sink->set_pattern("%l %n %v");
  auto logger = vantorel_lib::logging::logger("vantorel_lib::commands");
  logger->sinks().push_back(sink);
  const auto saved = call("note_write", json{{"id", id}, {"body", "new #tag\n"}}.dump());
  logger->sinks().pop_back();
  EXPECT_EQ(saved["id"], id);
  EXPECT_EQ(saved["path"], "Kept.md");
  EXPECT_EQ(read_file(vault_ / "Kept.md"), "new #tag\n");
  EXPECT_EQ(history_of(id), std::vector<std::string>{"old\n"});
  bool warned = false;
  for (const auto& line : sink->last_formatted()) {
    warned = warned || line.starts_with("warning vantorel_lib::commands note_write: index not updated for Kept.md");
  }
  EXPECT_TRUE(warned);
}

TEST_F(NoteDataSafetyTest, AFolderDeletedWhileAServerCreatesNotesInItLeavesNoGhosts) {
  write_note("F/seed.md", "seed\n");
  scan();
  constexpr int kCreates = 150;
  std::string calls;
  for (int i = 1; i <= kCreates; ++i) {
    calls += tool_call(i, "create_note", {{"path", "F/n" + std::to_string(i) + ".md"}, {"content", "note " + std::to_string(i) + "\n"}});
  }
  auto server = std::async(std::launch::async, [&] { return run_server(calls); });
  // Once the server is under way, the page deletes the folder (again whenever it came back).
  int deletions = 0;
  while (server.wait_for(0ms) != std::future_status::ready) {
    std::error_code ec;
    if (fs::exists(vault_ / "F" / "n20.md", ec) || deletions > 0) {
      call("folder_delete", json{{"relativePath", "F"}}.dump());
      ++deletions;
    }
    std::this_thread::sleep_for(5ms);
  }
  const auto run = server.get();
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_GT(deletions, 0);

  // Every acknowledged note is either live with its file or in the trash with its file.
  const auto acknowledged = successful_calls(run);
  EXPECT_GT(acknowledged.size(), 0u);
  for (const auto& [request, result] : acknowledged) {
    // A create that found no folder "F" any more names its note without it: the answer
    // says where the note went.
    const std::string path = json::parse(result["content"][0]["text"].get<std::string>())["path"].get<std::string>();
    ASSERT_TRUE(path == "F/n" + std::to_string(request) + ".md" || path == "Fn" + std::to_string(request) + ".md")
        << path;
    const auto row = rows("SELECT id, deleted_at IS NULL FROM notes WHERE path = '" + path + "'");
    ASSERT_EQ(row.size(), 1u) << path << " " << result.dump() << " on disk: " << fs::exists(vault_ / path);
    if (row.front().at(1) == "1") {
      EXPECT_TRUE(fs::exists(vault_ / path)) << path << " live without its file";
    } else {
      EXPECT_TRUE(fs::exists(vault_ / ".trash" / (row.front().at(0) + ".md"))) << path << " trashed without its file";
    }
  }
  // Every trash entry has its file, and no note file lies loose in the folders' remains.
  for (const auto& row : rows("SELECT id, path FROM notes WHERE deleted_at IS NOT NULL")) {
    EXPECT_TRUE(fs::exists(vault_ / ".trash" / (row.at(0) + ".md"))) << row.at(1);
  }
  for (const auto& entry : fs::recursive_directory_iterator(vault_ / ".trash")) {
    if (entry.path().parent_path() == vault_ / ".trash") continue;
    EXPECT_NE(entry.path().extension(), ".md") << "loose note " << entry.path();
  }
}

}  // namespace
