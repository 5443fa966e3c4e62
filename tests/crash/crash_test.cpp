// The real server and a full scan killed with SIGKILL at random moments: afterwards
// every note holds one whole text it was given (old or new), the database passes its
// integrity check, the next start works and a fresh scan converges.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "child_process.hpp"
#include "headless_support.hpp"
#include "vantorel_core/db.hpp"
#include "vantorel_core/workspace.hpp"
#include "vantorel_testing/temp_home.hpp"
#include "vault_checks.hpp"

namespace {

namespace fs = std::filesystem;
using crash_test::ChildProcess;
using crash_test::note_text;
using nlohmann::json;
using namespace std::chrono_literals;

constexpr int kKills = 22;
constexpr auto kReplyDeadline = 60s;

std::string tool_call(int id, const std::string& tool, json arguments) {
  return json{{"jsonrpc", "2.0"},
              {"id", id},
              {"method", "tools/call"},
              {"params", {{"name", tool}, {"arguments", std::move(arguments)}}}}
             .dump() +
         "\n";
}

struct ScanCounts {
  unsigned inserted = 0, updated = 0, unchanged = 0, deleted = 0, errors = 0;
};

class CrashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vault_ = fs::canonical(headless_support::prepare_vault(home_));
    auto workspace = vantorel_core::workspace::Workspace::resolve(vault_);
    ASSERT_TRUE(workspace);
    database_ = workspace->dir / vantorel_core::db::kDatabaseFileName;
    const unsigned seed = std::random_device{}();
    rng_.seed(seed);
    std::printf("kill moments seeded with %u\n", seed);
  }

  void TearDown() override {
    if (HasFailure()) std::fprintf(stderr, "children's standard error:\n%s\n", vantorel_testing::read_file(log_).c_str());
  }

  void write_note(const std::string& rel_path, const std::string& text) { vantorel_testing::write_file(vault_ / rel_path, text); }

  // A server past the initialize handshake.
  std::optional<ChildProcess> start_server() {
    auto server = ChildProcess::start({VANTOREL_BINARY, "mcp", "--vault", vault_.string()}, log_.string());
    if (!server) return std::nullopt;
    server->send(R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-11-25",)"
                 R"("capabilities":{},"clientInfo":{"name":"crash-test","version":"1"}}})"
                 "\n");
    const auto reply = server->read_line(kReplyDeadline);
    if (!reply || !json::parse(*reply, nullptr, false).contains("result")) return std::nullopt;
    server->send(R"({"jsonrpc":"2.0","method":"notifications/initialized"})" "\n");
    return server;
  }

  // Runs the calls to completion; every one must succeed. The time they took sets the
  // window in which the kills of the same loop land.
  std::chrono::microseconds run_to_completion(const std::vector<std::string>& calls) {
    auto server = start_server();
    EXPECT_TRUE(server) << "the server did not start";
    if (!server) return {};
    const auto started = std::chrono::steady_clock::now();
    std::thread writer([&] {
      for (const auto& call : calls) server->send(call);
    });
    for (std::size_t answered = 0; answered < calls.size(); ++answered) {
      const auto line = server->read_line(kReplyDeadline);
      EXPECT_TRUE(line) << "no reply to call " << answered;
      if (!line) break;
      const json reply = json::parse(*line, nullptr, false);
      const bool failed = reply.contains("error") || reply["result"].value("isError", false);
      EXPECT_FALSE(failed) << *line;
    }
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
    writer.join();
    std::string rest;
    EXPECT_EQ(server->finish(rest), 0);
    return took;
  }

  // Sends the calls and kills the server `delay` after the first byte went out.
  void run_and_kill(const std::vector<std::string>& calls, std::chrono::microseconds delay) {
    run_and_kill_when(calls, delay, [] { return false; });
  }

  // Sends the calls and kills the server as soon as `ready` holds (checked without
  // pause), or at `deadline` after the first byte went out.
  void run_and_kill_when(const std::vector<std::string>& calls, std::chrono::microseconds deadline,
                         const std::function<bool()>& ready) {
    auto server = start_server();
    ASSERT_TRUE(server) << "the server did not start after a kill";
    std::thread writer([&] {
      for (const auto& call : calls) {
        if (!server->send(call)) break;
      }
    });
    const auto until = std::chrono::steady_clock::now() + deadline;
    while (std::chrono::steady_clock::now() < until && !ready()) {
    }
    server->kill_now();
    writer.join();
  }

  std::chrono::microseconds random_delay(std::chrono::microseconds window) {
    return std::chrono::microseconds(std::uniform_int_distribution<std::int64_t>(0, window.count())(rng_));
  }

  std::optional<ChildProcess> start_scan() {
    return ChildProcess::start({VANTOREL_SCAN_HELPER, vault_.string()}, log_.string());
  }

  ScanCounts scan_to_completion() {
    ScanCounts counts;
    auto scan = start_scan();
    EXPECT_TRUE(scan);
    if (!scan) return counts;
    std::string out;
    EXPECT_EQ(scan->finish(out), 0) << "the scan failed";
    EXPECT_EQ(std::sscanf(out.c_str(), "%u %u %u %u %u", &counts.inserted, &counts.updated, &counts.unchanged,
                          &counts.deleted, &counts.errors),
              5)
        << out;
    return counts;
  }

  void expect_sound_database() { EXPECT_EQ(crash_test::integrity_check(database_), "ok"); }

  // After a loop: a scan brings the index up to date, a second one finds nothing left
  // to do, and the server starts and answers a listing.
  void expect_recovery() {
    expect_sound_database();
    scan_to_completion();
    const ScanCounts again = scan_to_completion();
    EXPECT_EQ(again.inserted + again.updated + again.deleted, 0u)
        << again.inserted << " inserted, " << again.updated << " updated, " << again.deleted << " deleted";
    EXPECT_EQ(again.errors, 0u);
    run_to_completion({tool_call(1, "list_notes", json::object())});
    expect_sound_database();
  }

  // Every text must be found whole exactly once among `files`, and no file that
  // starts like one of them may differ from all of them.
  static void expect_whole_once(const std::map<std::string, std::string>& files, const std::set<std::string>& texts,
                                const std::string& label_prefix) {
    std::map<std::string, int> seen;
    for (const auto& [path, content] : files) {
      if (texts.contains(content)) {
        ++seen[content];
      } else {
        EXPECT_FALSE(content.starts_with("# " + label_prefix)) << path << " is torn (" << content.size() << " bytes)";
      }
    }
    for (const auto& text : texts) EXPECT_EQ(seen[text], 1) << text.substr(0, text.find('\n'));
  }

  // How far each killed round got, printed so that a run shows the kills spread over
  // the work rather than all before or after it.
  void record_progress(std::size_t done, std::size_t of) {
    progress_ += (progress_.empty() ? "" : " ") + std::to_string(done) + "/" + std::to_string(of);
  }
  void print_progress(std::chrono::microseconds window) {
    std::printf("window %lld ms; done at each kill: %s\n", static_cast<long long>(window.count() / 1000),
                progress_.c_str());
  }

  vantorel_testing::TempHome home_;
  std::string progress_;
  fs::path log_ = home_.root() / "children.log";
  fs::path vault_;
  fs::path database_;
  std::mt19937_64 rng_;
};

TEST_F(CrashTest, KilledUpdatesLeaveEveryNoteWithAWholeOldOrNewText) {
  constexpr int kNotes = 4;
  constexpr int kVersions = 4;
  constexpr std::size_t kSize = 128 * 1024;
  std::map<std::string, std::set<std::string>> written;  // path -> every text it was given
  for (int n = 0; n < kNotes; ++n) {
    const std::string path = "u/n" + std::to_string(n) + ".md";
    const std::string text = note_text(path + " v0", kSize);
    write_note(path, text);
    written[path].insert(text);
  }
  scan_to_completion();

  const auto round_calls = [&](int round) {
    std::vector<std::string> calls;
    for (int v = 1; v <= kVersions; ++v) {
      for (auto& [path, texts] : written) {
        const std::string text = note_text(path + " v" + std::to_string(round) + "." + std::to_string(v), kSize);
        texts.insert(text);
        calls.push_back(tool_call(static_cast<int>(calls.size()) + 1, "update_note", {{"path", path}, {"content", text}}));
      }
    }
    return calls;
  };
  const auto window = run_to_completion(round_calls(0));
  for (int round = 1; round <= kKills; ++round) {
    SCOPED_TRACE("kill " + std::to_string(round));
    const std::string round_mark = " v" + std::to_string(round) + ".";
    // Every other kill falls the moment a replacement is being written beside a note.
    const auto calls = round_calls(round);
    if (round % 2 == 1) {
      // Temporary files left by earlier kills do not count.
      const auto hidden_files = [&] {
        std::set<std::string> names;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(vault_ / "u", ec)) {
          if (const auto name = entry.path().filename().string(); name.starts_with(".")) names.insert(name);
        }
        return names;
      };
      const auto before = hidden_files();
      run_and_kill_when(calls, window, [&] { return hidden_files() != before; });
    } else {
      run_and_kill(calls, random_delay(window));
    }
    std::size_t changed = 0;
    for (const auto& [path, texts] : written) {
      const std::string content = vantorel_testing::read_file(vault_ / path);
      EXPECT_TRUE(texts.contains(content)) << path << " holds a text never written (" << content.size() << " bytes)";
      changed += content.substr(0, content.find('\n')).find(round_mark) != std::string::npos;
    }
    record_progress(changed, written.size());
    expect_sound_database();
  }
  print_progress(window);
  expect_recovery();
}

// A note is created as a complete temporary file moved into place, so a kill during
// the write leaves the note whole or absent, never its first megabyte.
TEST_F(CrashTest, KilledCreatesLeaveNoHalfWrittenNote) {
  // Larger than one write of the note writer, so that a kill can fall between writes.
  constexpr int kNotesPerRound = 3;
  constexpr std::size_t kSize = 2 * 1024 * 1024;
  std::map<std::string, std::string> created;  // path -> its text
  const auto round_calls = [&](int round) {
    std::vector<std::string> calls;
    for (int i = 0; i < kNotesPerRound; ++i) {
      const std::string path = "created-" + std::to_string(round) + "-" + std::to_string(i) + ".md";
      created[path] = note_text(path, kSize);
      calls.push_back(tool_call(i + 1, "create_note", {{"path", path}, {"content", created[path]}}));
    }
    return calls;
  };
  const auto window = run_to_completion(round_calls(0));
  for (int round = 1; round <= kKills; ++round) {
    SCOPED_TRACE("kill " + std::to_string(round));
    const std::string prefix = "created-" + std::to_string(round) + "-";
    // Every other kill falls the moment the first note of the round shows up on disk,
    // which is while it is being written unless it appears whole.
    const fs::path first_note = vault_ / (prefix + "0.md");
    const auto calls = round_calls(round);
    if (round % 2 == 1) {
      run_and_kill_when(calls, window, [&] {
        std::error_code ec;
        return fs::exists(first_note, ec);
      });
    } else {
      run_and_kill(calls, random_delay(window));
    }
    std::size_t present = 0;
    for (const auto& [path, text] : created) {
      std::error_code ec;
      if (!path.starts_with(prefix) || !fs::exists(vault_ / path, ec)) continue;  // absent: the old state
      ++present;
      const std::string content = vantorel_testing::read_file(vault_ / path);
      EXPECT_TRUE(content == text) << path << " holds " << content.size() << " of the " << text.size()
                                   << " bytes it was created with";
    }
    record_progress(present, kNotesPerRound);
    expect_sound_database();
  }
  print_progress(window);
  expect_recovery();
}

TEST_F(CrashTest, KilledFolderDeletionsMoveWholeNotesOnly) {
  constexpr int kNotesPerFolder = 30;
  const auto round_calls = [&](int round, std::set<std::string>& texts) {
    const std::string folder = "d" + std::to_string(round);
    for (int i = 0; i < kNotesPerFolder; ++i) {
      const std::string path = folder + "/n" + std::to_string(i) + ".md";
      texts.insert(note_text(path, 8 * 1024));
      write_note(path, note_text(path, 8 * 1024));
    }
    scan_to_completion();
    return std::vector<std::string>{tool_call(1, "delete_folder", {{"path", folder}})};
  };
  std::set<std::string> first;
  const auto window = run_to_completion(round_calls(0, first));
  for (int round = 1; round <= kKills; ++round) {
    SCOPED_TRACE("kill " + std::to_string(round));
    std::set<std::string> texts;
    const auto calls = round_calls(round, texts);
    run_and_kill(calls, random_delay(window));
    // Each note is either still in its folder or in the trash, whole, and only once.
    const auto files = crash_test::files_below(vault_);
    expect_whole_once(files, texts, "d" + std::to_string(round) + "/");
    std::size_t moved = 0;
    for (int i = 0; i < kNotesPerFolder; ++i) {
      moved += !files.contains("d" + std::to_string(round) + "/n" + std::to_string(i) + ".md");
    }
    record_progress(moved, kNotesPerFolder);
    expect_sound_database();
  }
  print_progress(window);
  expect_recovery();
}

TEST_F(CrashTest, KilledFolderRenamesKeepEveryNoteOnceAndWhole) {
  constexpr int kNotes = 40;
  std::set<std::string> texts;
  for (int i = 0; i < kNotes; ++i) {
    const std::string label = "m/n" + std::to_string(i);
    texts.insert(note_text(label, 4 * 1024));
    write_note("m/A/n" + std::to_string(i) + ".md", note_text(label, 4 * 1024));
  }
  const auto round_calls = [&] {
    scan_to_completion();
    std::error_code ec;
    const bool at_a = fs::exists(vault_ / "m/A", ec);
    return std::vector<std::string>{
        tool_call(1, "rename_folder", {{"path", at_a ? "m/A" : "m/B"}, {"new_path", at_a ? "m/B" : "m/A"}})};
  };
  const auto window = run_to_completion(round_calls());
  for (int round = 1; round <= kKills; ++round) {
    SCOPED_TRACE("kill " + std::to_string(round));
    run_and_kill(round_calls(), random_delay(window));
    expect_whole_once(crash_test::files_below(vault_ / "m"), texts, "m/");
    expect_sound_database();
  }
  expect_recovery();
}

TEST_F(CrashTest, KilledFullScansLeaveASoundIndexThatTheNextScanCompletes) {
  constexpr int kNotes = 300;
  int next_note = 0;
  std::vector<std::string> live;
  const auto add_note = [&] {
    const std::string path = "s/n" + std::to_string(next_note++) + ".md";
    write_note(path, note_text(path + " v0", 4 * 1024) + "See [[s/n" + std::to_string(next_note / 2) + "]].\n");
    live.push_back(path);
  };
  for (int i = 0; i < kNotes; ++i) add_note();
  // Between scans the vault changes, so that every scan has notes to add, change and retire.
  const auto change_vault = [&](int round) {
    for (int i = 0; i < 60; ++i) {
      const auto& path = live[std::uniform_int_distribution<std::size_t>(0, live.size() - 1)(rng_)];
      write_note(path, note_text(path + " v" + std::to_string(round), 4 * 1024));
    }
    for (int i = 0; i < 10; ++i) add_note();
    for (int i = 0; i < 5; ++i) {
      const std::size_t victim = std::uniform_int_distribution<std::size_t>(0, live.size() - 1)(rng_);
      fs::remove(vault_ / live[victim]);
      live.erase(live.begin() + static_cast<std::ptrdiff_t>(victim));
    }
  };

  scan_to_completion();
  change_vault(0);
  const auto started = std::chrono::steady_clock::now();
  scan_to_completion();
  const auto window = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
  for (int round = 1; round <= kKills; ++round) {
    SCOPED_TRACE("kill " + std::to_string(round));
    change_vault(round);
    auto scan = start_scan();
    ASSERT_TRUE(scan);
    std::this_thread::sleep_for(random_delay(window));
    scan->kill_now();
    expect_sound_database();
  }
  print_progress(window);
  expect_recovery();
}

}  // namespace
