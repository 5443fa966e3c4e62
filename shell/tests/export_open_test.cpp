// Exports and opening paths through the dispatcher: only files the save dialog returned
// are written, and only what the open vault holds (or a saved export) is opened, by a
// handler that the test installs in its own XDG folders.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "base64_text.hpp"
#include "search_fixture.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::ordered_json;
using vantorel_testing::b64;
using vantorel_testing::read_file;
using vantorel_testing::write_file;

// Sends export and open requests through the dispatcher and checks both the JSON answer and what
// really happened on disk or in a launched program. The set of save dialog paths in the harness
// state links the two commands: a path recorded there may be written by an export and may also be
// opened from outside the vault. The derived fixture adds a desktop handler that notes each launch
// in a file, because the answer to an open request does not show what was started.
class ExportOpenTest : public vantorel_testing::SessionTest {
 protected:
  // The request is built as JSON and dumped, so quotes or line breaks in the content are escaped
  // correctly. The result is null after a successful write and an error object after a refused
  // one.
  ordered_json write_text(const fs::path& path, const std::string& content, bool expect_ok = true) {
    return call("export_write", ordered_json{{"path", path.string()}, {"content", content}}.dump(), expect_ok);
  }
  // Takes the text already encoded, which lets a test send malformed base64 as well.
  ordered_json write_bytes(const fs::path& path, const std::string& bytes_b64, bool expect_ok = true) {
    return call("export_write_bytes", ordered_json{{"path", path.string()}, {"bytesB64", bytes_b64}}.dump(), expect_ok);
  }
  ordered_json open(const std::string& path, bool expect_ok = true) {
    return call("open_path", ordered_json{{"path", path}}.dump(), expect_ok);
  }
  // Writes the path straight into the state, standing in for the user's choice since no dialog is
  // shown in a test.
  void record_dialog_path(const fs::path& path) { harness.state.save_dialog_paths.record(path.string()); }
};

TEST_F(ExportOpenTest, ExportsGoOnlyToPathsTheSaveDialogReturned) {
  const fs::path exports = temp_home_.make_dir("exports");
  const fs::path chosen = exports / "note.html";
  const fs::path other = exports / "other.html";
  write_file(other, "the user's own file");

  // Both requests run while this list is being built, before the first pass of the loop, so the
  // check of the file afterwards covers both of them.
  for (const auto& [name, answer] : {std::pair{"export_write", write_text(other, "<p>x</p>", false)},
                                     std::pair{"export_write_bytes", write_bytes(other, b64("x"), false)}}) {
    EXPECT_EQ(answer["kind"], "InvalidArg") << name;
    EXPECT_TRUE(answer["message"].get<std::string>().starts_with("write " + other.string() + ": ")) << answer.dump();
    EXPECT_EQ(answer["retriable"], false);
  }
  EXPECT_EQ(read_file(other), "the user's own file");
  // A path where no file exists yet is refused as well, so the rule depends on the dialog and not
  // on whether something would be overwritten. The next check shows that the refusal leaves no
  // empty file behind.
  EXPECT_FALSE(write_text(chosen, "never", false).is_null());
  EXPECT_FALSE(fs::exists(chosen));

  // Recorded once, yet several writes to the path succeed below: a write does not use up the
  // permission.
  record_dialog_path(chosen);
  EXPECT_TRUE(write_text(chosen, "<p>a longer first export</p>").is_null());
  // Shorter than the first export on purpose; without truncation the tail of the longer text would
  // remain in the file.
  EXPECT_TRUE(write_text(chosen, "<p>short</p>").is_null());
  EXPECT_EQ(read_file(chosen), "<p>short</p>") << "an existing file is truncated";

  // The length is given because the text holds a zero byte: 4 bytes, the zero, 2 more, then 4 make
  // 11. Without it the string would end after the first 4.
  const std::string binary("%PDF\0\xff\x01 end", 11);
  EXPECT_TRUE(write_bytes(chosen, b64(binary)).is_null());
  EXPECT_EQ(read_file(chosen), binary);
  // Seven characters are not a whole number of base64 groups of four. The old content must
  // survive, so decoding has to succeed before the file is opened for writing.
  const ordered_json bad = write_bytes(chosen, "JVBERg=", false);
  EXPECT_EQ(bad["kind"], "InvalidArg");
  EXPECT_TRUE(bad["message"].get<std::string>().starts_with("base64 decode: ")) << bad.dump();
  EXPECT_EQ(read_file(chosen), binary) << "nothing written";

  // Chosen in the dialog, but its folder is gone by the time of the write.
  const fs::path vanished = temp_home_.make_dir("vanished") / "x.pdf";
  record_dialog_path(vanished);
  fs::remove_all(vanished.parent_path());
  // Compared as text in insertion order, so the order of the keys is checked too. Unlike a refused
  // path, this failure is marked as retriable.
  EXPECT_EQ(write_bytes(vanished, b64("x"), false).dump(),
            ordered_json({{"kind", "Io"},
                          {"message", "write " + vanished.string() + ": No such file or directory (os error 2)"},
                          {"retriable", true}})
                .dump());
  EXPECT_FALSE(fs::exists(vanished.parent_path())) << "the folder is not created";
}

// A handler that appends every argument it is started with to a file, made the user's
// default for the types opened below.
class OpenPathTest : public ExportOpenTest {
 protected:
  void SetUp() override {
    ExportOpenTest::SetUp();
    // A failed ASSERT in the base SetUp returns only from that function, so without this check the
    // steps below would go on with an incomplete fixture.
    if (HasFatalFailure()) return;
    received_ = temp_home_.root() / "received.txt";
    const fs::path handler = temp_home_.root() / "handler.sh";
    // Appends one line per launch, so the number of lines is the number of times the handler was
    // started and earlier launches are not lost.
    write_file(handler, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + received_.string() + "'\n");
    // The desktop entry names the script itself as its command, so it needs the execute bit.
    fs::permissions(handler, fs::perms::owner_all);
    // `%u` is replaced by the one item to open, which the script receives as its first argument.
    // The types listed here must agree with the defaults written below.
    write_file(temp_home_.data_home() / "applications/vantorel-test-opener.desktop",
               "[Desktop Entry]\nType=Application\nName=Test opener\nExec=" + handler.string() +
                   " %u\nMimeType=text/markdown;text/plain;text/html;inode/directory;application/octet-stream;\n"
                   "NoDisplay=true\n");
    std::string defaults = "[Default Applications]\n";
    for (const char* type :
         {"text/markdown", "text/plain", "text/html", "inode/directory", "application/octet-stream"}) {
      defaults += std::string(type) + "=vantorel-test-opener.desktop\n";
    }
    // Naming the handler as default keeps an application installed on the machine from being
    // chosen for these types.
    write_file(temp_home_.config_home() / "mimeapps.list", defaults);
  }

  std::vector<std::string> received_lines() {
    std::vector<std::string> lines;
    std::istringstream in(read_file(received_));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  // Waits (bounded) until the handler has been started `count` times in all.
  std::vector<std::string> wait_for_launches(std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (received_lines().size() < count && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(20ms);
    }
    // After a timeout this returns the lines there are, so the caller has to check the number
    // itself.
    return received_lines();
  }

  // GIO hands a local file to the handler as its path or as its file URI.
  static bool names(const std::string& received, const fs::path& file) {
    // The URI form is compared without percent-escapes, so it matches only for paths that contain
    // no characters needing them.
    return received == file.string() || received == "file://" + file.string();
  }

  fs::path received_;
};

// The refused paths come first and the first allowed one after them, so a single line in the
// handler's file shows that only the allowed one was launched.
TEST_F(OpenPathTest, OpensOnlyWhatTheVaultHoldsOrTheDialogReturned) {
  open_session();
  write_file(vault_ / "Daily/n.md", "# n\n");
  write_file(vault_ / "Daily/script.md", "# a note may carry an execute bit\n");
  // The option adds the bit and keeps the others, so the note stays readable. The same bit leads
  // to a refusal for `tools/run.sh` but not for a Markdown note.
  fs::permissions(vault_ / "Daily/script.md", fs::perms::owner_exec, fs::perm_options::add);
  write_file(vault_ / "tools/run.sh", "#!/bin/sh\n");
  fs::permissions(vault_ / "tools/run.sh", fs::perms::owner_all);
  const fs::path outside = temp_home_.make_dir("outside");
  write_file(outside / "secret.txt", "x");
  fs::create_symlink(outside / "secret.txt", vault_ / "link-out.txt");
  fs::create_directory_symlink(outside, vault_ / "folder-out");

  const std::string refused_paths[] = {
      "Daily/n.md",                                 // not absolute
      (vault_ / "missing.md").string(),             // nothing there
      (outside / "secret.txt").string(),            // outside the vault
      (vault_ / "link-out.txt").string(),           // inside only by its link
      (vault_ / "folder-out/secret.txt").string(),  // through a linked folder
      (vault_ / "tools/run.sh").string(),           // executable
      "/",
  };
  for (const auto& path : refused_paths) {
    const ordered_json answer = open(path, false);
    // The refusals share one kind and are not retriable, whatever their cause; only the rest of
    // the message differs.
    EXPECT_EQ(answer["kind"], "Io") << path;
    EXPECT_TRUE(answer["message"].get<std::string>().starts_with("open " + path + ": ")) << answer.dump();
    EXPECT_EQ(answer["retriable"], false) << path;
  }
  EXPECT_EQ(open((vault_ / "missing.md").string(), false)["message"],
            "open " + (vault_ / "missing.md").string() + ": No such file or directory (os error 2)");

  // The call answers first; the handler starts on its own.
  EXPECT_TRUE(open((vault_ / "Daily/n.md").string()).is_null());
  auto lines = wait_for_launches(1);
  ASSERT_EQ(lines.size(), 1u) << "nothing refused was launched";
  EXPECT_TRUE(names(lines[0], vault_ / "Daily/n.md")) << lines[0];

  const fs::path exported = outside / "export.html";
  write_file(exported, "<p>x</p>");
  // Asked once before the path is recorded and again after it, so the same file goes from refused
  // to allowed and nothing but the record can be the reason.
  EXPECT_FALSE(open(exported.string(), false).is_null()) << "outside the vault and never chosen";
  record_dialog_path(exported);
  for (const fs::path& allowed : {vault_ / "Daily/script.md", vault_ / "Daily", exported}) {
    EXPECT_TRUE(open(allowed.string()).is_null()) << allowed;
  }
  // The count covers the whole test: one launch from before plus the three just requested.
  wait_for_launches(4);
  std::this_thread::sleep_for(200ms);  // a stray launch would show by now
  lines = received_lines();
  ASSERT_EQ(lines.size(), 4u);
  for (const fs::path& file : {vault_ / "Daily/script.md", vault_ / "Daily", exported}) {
    // The search skips the first line, already checked above, and accepts the rest in any order
    // because the handlers run independently of each other.
    EXPECT_TRUE(std::any_of(lines.begin() + 1, lines.end(), [&](const auto& line) { return names(line, file); }))
        << file;
  }
}

}  // namespace
