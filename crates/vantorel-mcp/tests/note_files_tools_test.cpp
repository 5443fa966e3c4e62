// The write tools on awkward vaults: names spelled in another Unicode normalisation,
// symbolic links to folders, concurrent edits of one note, control characters in paths,
// and the version a restore keeps.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "vantorel_core/note_files.hpp"
#include "write_path_fixture.hpp"

namespace vantorel_mcp::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// The two names look the same but differ as bytes: é is one code point in the first (five bytes in
// all) and e plus the combining accent U+0301 in the second (six). The tests need a file system
// that keeps both spellings apart.
const std::string kNfc = "Caf\xC3\xA9";   // "Café", composed
const std::string kNfd = "Cafe\xCC\x81";  // "Café", decomposed

class NoteFilesToolsTest : public WriteToolsTest {
 protected:
  // Lists one level, hidden names included. A directory iterator gives no fixed order, so the
  // names are sorted before they are compared.
  std::vector<std::string> folder_entries(const std::string& rel = "") const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(vault_ / rel)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // Fifteen edits and fifteen appends of one note from 30 threads at once; every one lands.
  void edit_one_note_from_30_threads() {
    std::string body;
    for (int i = 0; i < 15; ++i) body += "line " + std::to_string(i) + " old\n";
    write("n.md", body);
    scan();
    std::vector<std::thread> writers;
    std::atomic<int> failures = 0;
    for (int i = 0; i < 30; ++i) {
      // i is captured by value because the loop goes on changing it while the threads run. The
      // rest is captured by reference, so the threads must be joined before this function returns.
      writers.emplace_back([&, i] {
        const std::string n = std::to_string(i / 2);
        auto done = i % 2 == 0 ? call("edit_note", args({{"path", "n.md"},
                                                         {"old_string", "line " + n + " old"},
                                                         {"new_string", "line " + n + " new"}}))
                               : call("append_note", args({{"path", "n.md"}, {"content", "added " + std::to_string(i) + "\n"}}));
        if (!done) ++failures;
      });
    }
    for (auto& writer : writers) writer.join();
    EXPECT_EQ(failures, 0);
    // A writer that started from text read before another's write would overwrite that change, and
    // one of the 30 pieces would be missing here even if every call had reported success.
    const std::string text = read("n.md");
    for (int i = 0; i < 15; ++i) {
      EXPECT_THAT(text, HasSubstr("line " + std::to_string(i) + " new\n")) << i;
      EXPECT_THAT(text, HasSubstr("added " + std::to_string(2 * i + 1) + "\n")) << i;
    }
  }
};

TEST_F(NoteFilesToolsTest, ADecomposedFileNameIsReachedByTheComposedPathTheIndexReports) {
  write(kNfd + ".md", "one\n");
  write(kNfd + "/n.md", "inner\n");
  write(kNfd + "x/k.md", "kept in the trash\n");
  scan();
  // Taken now because the trash file is named after this id, and after the deletion the path no
  // longer leads to it.
  const std::string id = note_id(kNfc + ".md");
  ASSERT_FALSE(id.empty()) << "indexed under the composed path";

  const std::string note = kNfc + ".md";
  EXPECT_EQ(answer("read_note", args({{"path", note}}))["body"], "one\n");
  EXPECT_EQ(answer("read_note", args({{"path", kNfc + "/n.md"}}))["body"], "inner\n");
  ASSERT_TRUE(call("edit_note", args({{"path", note}, {"old_string", "one"}, {"new_string", "two"}})));
  ASSERT_TRUE(call("append_note", args({{"path", note}, {"content", "three"}})));
  ASSERT_TRUE(call("append_note", args({{"path", kNfc + "/n.md"}, {"content", "more"}})));
  // Appending adds no line break of its own: "two\n" and "three" give a last line without one.
  EXPECT_EQ(read(kNfd + ".md"), "two\nthree");
  EXPECT_EQ(read(kNfd + "/n.md"), "inner\nmore");
  EXPECT_EQ(folder_entries(), (std::vector<std::string>{kNfd, kNfd + ".md", kNfd + "x"})) << "no second file";
  // Two writes but one version: the edit kept the old text, and the append that followed at once
  // added none.
  EXPECT_EQ(answer("note_history", args({{"path", note}}))["total"], 1);

  // Both paths use the composed folder name, which does not exist on disk. The target has to
  // resolve to the decomposed folder as well, or the rename would make a second folder beside it.
  ASSERT_TRUE(call("rename_note", args({{"path", kNfc + "/n.md"}, {"new_path", kNfc + "/m.md"}})));
  EXPECT_EQ(read(kNfd + "/m.md"), "inner\nmore") << "renamed inside the folder found";
  ASSERT_TRUE(call("delete_note", args({{"path", note}})));
  EXPECT_FALSE(exists(kNfd + ".md"));
  EXPECT_EQ(read(".trash/" + id + ".md"), "two\nthree");
  EXPECT_EQ(note_id(note), "");

  ASSERT_TRUE(call("rename_folder", args({{"path", kNfc}, {"new_path", "Moved"}})));
  EXPECT_EQ(read("Moved/m.md"), "inner\nmore");
  EXPECT_FALSE(note_id("Moved/m.md").empty());
  EXPECT_EQ(answer("delete_folder", args({{"path", kNfc + "x"}}))["deleted_notes"], 1);
  EXPECT_FALSE(exists(kNfd + "x"));
}

TEST_F(NoteFilesToolsTest, TwoSpellingsSideBySideNeverStandForEachOther) {
  write(kNfc + ".md", "composed\n");
  scan();
  const std::string id = note_id(kNfc + ".md");
  // Written after the scan on purpose, so that the index has a row for the composed name alone.
  write(kNfd + ".md", "decomposed\n");

  // When the exact spelling exists it wins, and the other file is not touched.
  ASSERT_TRUE(call("append_note", args({{"path", kNfc + ".md"}, {"content", "x"}})));
  EXPECT_EQ(read(kNfc + ".md"), "composed\nx");
  EXPECT_EQ(read(kNfd + ".md"), "decomposed\n");

  // The decomposed twin has no row of its own: it is not the composed note.
  const Json twin = answer("read_note", args({{"path", kNfd + ".md"}}));
  EXPECT_EQ(twin["body"], "decomposed\n");
  EXPECT_FALSE(twin.contains("title")) << "no metadata of the composed note";
  // Deleting needs a row in the index. Matching the row of the composed note instead would drop
  // the wrong note, which the next checks rule out: its id is unchanged and nothing is in the
  // trash under it.
  EXPECT_THAT(failure("delete_note", args({{"path", kNfd + ".md"}})).message, StartsWith("not found: "));
  EXPECT_TRUE(exists(kNfd + ".md"));
  EXPECT_EQ(note_id(kNfc + ".md"), id);
  EXPECT_FALSE(exists(".trash/" + id + ".md"));

  // A new name whose composed form names an existing file is taken.
  write("x.md", "x\n");
  scan();
  // Only the composed file is left, so the names tried next do not exist byte for byte and are
  // refused just for their composed form.
  fs::remove(vault_ / (kNfd + ".md"));
  EXPECT_THAT(failure("rename_note", args({{"path", "x.md"}, {"new_path", kNfd + ".md"}})).message,
              StartsWith("already exists: "));
  EXPECT_THAT(failure("create_note", args({{"path", kNfd + ".md"}, {"content", "y"}})).message,
              StartsWith("already exists: "));
  EXPECT_EQ(folder_entries(), (std::vector<std::string>{kNfc + ".md", "x.md"}));
  EXPECT_FALSE(note_id("x.md").empty());

  // Two other spellings and no exact one: refused, never a guess.
  write("e\xCC\x81t\xC3\xA9.md", "1");
  write("\xC3\xA9te\xCC\x81.md", "2");
  // Both files become the requested name once composed: one has its first é decomposed, the other
  // its last. With no exact match to prefer, either choice could hit the wrong note.
  EXPECT_THAT(failure("read_note", args({{"path", "\xC3\xA9t\xC3\xA9.md"}})).message, StartsWith("ambiguous path: "));
}

TEST_F(NoteFilesToolsTest, ConcurrentEditsOfOneNoteAllLand) { edit_one_note_from_30_threads(); }

// The same load round after round, for the address and thread sanitizer runs.
TEST_F(NoteFilesToolsTest, ConcurrentEditsStress) {
  // Every round writes the same starting text again, so a failure does not depend on earlier
  // rounds. The loop ends at the first failing round, and the trace gives its number.
  for (int round = 0; round < 12 && !HasFailure(); ++round) {
    SCOPED_TRACE(round);
    edit_one_note_from_30_threads();
  }
}

TEST_F(NoteFilesToolsTest, AWriteThroughALinkedFolderIsIndexedWhereItLanded) {
  fs::create_directory(vault_ / "real");
  fs::create_directory_symlink(vault_ / "real", vault_ / "link");
  // The answer and the index use the path with the link resolved. Were the note stored as
  // link/n.md, one file could end up with two rows.
  EXPECT_EQ(answer("create_note", args({{"path", "link/n.md"}, {"content", "linked words"}})),
            Json::parse(R"({"ok":true,"path":"real/n.md"})"));
  EXPECT_FALSE(note_id("real/n.md").empty());
  EXPECT_EQ(answer("update_note", args({{"path", "link/n.md"}, {"content", "changed words"}}))["path"], "real/n.md");
  // A single match shows that the update replaced the text of the existing row and added none for
  // the link's path.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM notes_fts WHERE notes_fts MATCH 'changed'"), "1");
}

TEST_F(NoteFilesToolsTest, ControlCharactersAreRefusedInEveryPathArgument) {
  write("a.md", "a\n");
  fs::create_directory(vault_ / "f");
  scan();
  // (White space at either end, line breaks included, is trimmed from every path.)
  const std::vector<std::pair<std::string, Json>> calls = {
      {"create_note", args({{"path", "line\nbreak.md"}, {"content", "x"}})},
      {"read_note", args({{"path", "a\t.md"}})},
      {"update_note", args({{"path", "a\r.md"}, {"content", "x"}})},
      {"note_history", args({{"path", "a\x7F.md"}})},
      {"note_links", args({{"path", "a\x01.md"}})},
      {"related_notes", args({{"path", "a\xC2\x85.md"}})},
      {"rename_note", args({{"path", "a.md"}, {"new_path", "b\n.md"}})},
      {"create_folder", args({{"path", "new\nfolder"}})},
      {"rename_folder", args({{"path", "f"}, {"new_path", "g\x1B"}})},
      {"delete_folder", args({{"path", "f\n/g"}})},
      {"list_notes", args({{"folder", std::string("a.md\0", 5)}})},
  };
  for (const auto& [tool, arguments] : calls) {
    const McpError error = failure(tool, arguments);
    EXPECT_EQ(error.code, error_code::kInvalidParams) << tool;
    EXPECT_THAT(error.message, HasSubstr("must not contain")) << tool << ": " << error.message;
  }
  // A refusal has to come before any change on disk: no new file or folder, and nothing renamed.
  EXPECT_EQ(folder_entries(), (std::vector<std::string>{"a.md", "f"}));
  EXPECT_EQ(read("a.md"), "a\n");
}

TEST_F(NoteFilesToolsTest, ARestoreKeepsTheTextItReplacesHoweverRecent) {
  write("r.md", "x\n");
  scan();
  ASSERT_TRUE(call("update_note", args({{"path", "r.md"}, {"content", "y1\n"}})));
  const Json before = answer("note_history", args({{"path", "r.md"}}));
  // The one version is "x\n", the text before the update. Stopping here on a wrong total also
  // protects the access to versions[0] below.
  ASSERT_EQ(before["total"], 1);
  const std::int64_t first = before["versions"][0]["id"];
  // Comes right after the update, when an ordinary write might keep no version. A restore must
  // keep "y1\n" regardless, or the text it replaces would be lost.
  ASSERT_TRUE(call("restore_note", args({{"path", "r.md"}, {"version_id", first}})));
  EXPECT_EQ(read("r.md"), "x\n");

  const Json after = answer("note_history", args({{"path", "r.md"}}));
  ASSERT_EQ(after["total"], 2);
  // Versions are listed newest first, so index 0 is now the text that the restore replaced, not
  // the id read before.
  const std::int64_t kept = after["versions"][0]["id"];
  EXPECT_EQ(text("note_version", args({{"path", "r.md"}, {"version_id", kept}})), "y1\n");
  ASSERT_TRUE(call("restore_note", args({{"path", "r.md"}, {"version_id", kept}})));
  EXPECT_EQ(read("r.md"), "y1\n");
  EXPECT_EQ(answer("note_history", args({{"path", "r.md"}}))["total"], 3) << "x, the text just replaced, kept too";
}

TEST_F(NoteFilesToolsTest, WritesLeaveNoTemporaryAndClearStaleOnesOfTheirFolder) {
  write("d/stale.md", "s\n");
  scan();
  // Three leftovers to tell apart: one with the tools' own name pattern and old, one with that
  // pattern but just written, and one old but named differently. The fresh one could belong to a
  // write still under way, so age matters as well as name.
  const fs::path stale = vault_ / "d" / ".vantorel-01ARZ3NDEKTSV4RRFFQ69G5FAV.tmp";
  const fs::path fresh = vault_ / "d" / ".vantorel-01ARZ3NDEKTSV4RRFFQ69G5FAW.tmp";
  const fs::path foreign = vault_ / "d" / ".other.tmp";
  for (const auto& file : {stale, fresh, foreign}) vantorel_testing::write_file(file, "partial");
  const auto old = fs::file_time_type::clock::now() - std::chrono::minutes(5);
  // Only these two are set back by five minutes; the fresh file keeps the time of its writing.
  fs::last_write_time(stale, old);
  fs::last_write_time(foreign, old);

  ASSERT_TRUE(call("create_note", args({{"path", "d/new.md"}, {"content", "whole"}})));
  ASSERT_TRUE(call("update_note", args({{"path", "d/stale.md"}, {"content", "t\n"}})));
  // Just the old file with the tools' own name is gone. The exact list also shows that neither the
  // create nor the update left a temporary file of its own.
  EXPECT_EQ(folder_entries("d"),
            (std::vector<std::string>{".other.tmp", fresh.filename().string(), "new.md", "stale.md"}));
}

}  // namespace
}  // namespace vantorel_mcp::testing
