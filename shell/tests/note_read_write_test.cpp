// note_read and note_write through the dispatcher on a real vault folder and database.
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include <spdlog/sinks/ringbuffer_sink.h>

#include "search_fixture.hpp"
#include "vantorel_lib/logging.hpp"

namespace {

namespace fs = std::filesystem;
using vantorel_testing::read_file;
using vantorel_testing::write_file;

class NoteReadWriteTest : public vantorel_testing::SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    if (HasFatalFailure()) return;
    open_session();
  }

  // Writes the files, scans them and answers the id of the first.
  std::string indexed(const std::string& rel, std::string_view text) {
    write_note(rel, text);
    // The scan creates the row that id_of looks up, so it has to come first.
    scan();
    return id_of(rel);
  }

  nlohmann::ordered_json write(const std::string& id, const std::string& body, bool expect_ok = true) {
    return call("note_write", nlohmann::json{{"id", id}, {"body", body}}.dump(), expect_ok);
  }

  nlohmann::ordered_json read(const std::string& id, bool expect_ok = true) {
    return call("note_read", nlohmann::json{{"id", id}}.dump(), expect_ok);
  }

  // Ordered by id, so comparing the whole vector checks the number of versions and their order
  // together.
  std::vector<std::string> history_of(const std::string& id) {
    std::vector<std::string> texts;
    for (auto& row : rows("SELECT content FROM note_history WHERE note_id = '" + id + "' ORDER BY id")) {
      texts.push_back(row.front());
    }
    return texts;
  }

  std::vector<std::string> folder_entries(const fs::path& folder) const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    // A directory iterator gives entries in no particular order, so the names are sorted before
    // they are compared.
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(NoteReadWriteTest, WriteKeepsCrlfAndModeAndStoresTheReplacedTextOnce) {
  const std::string id = indexed("Win.md", "a\r\nb\r\n");
  // An unusual mode, so that a replacement file created with common default permissions would be
  // noticed.
  ASSERT_EQ(::chmod((vault_ / "Win.md").c_str(), 0640), 0);

  const auto summary = write(id, "x\ny\n");
  EXPECT_EQ(summary["id"], id);
  EXPECT_EQ(summary["path"], "Win.md");
  // The body came with "\n", and the file's own "\r\n" is put back on writing; the stored version
  // below holds the old text with plain "\n".
  EXPECT_EQ(read_file(vault_ / "Win.md"), "x\r\ny\r\n");
  struct stat info {};
  ASSERT_EQ(::stat((vault_ / "Win.md").c_str(), &info), 0);
  // The mask drops the file type bits and keeps the permission bits along with setuid, setgid and
  // sticky.
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(folder_entries(vault_), std::vector<std::string>{"Win.md"}) << "no temporary left behind";
  EXPECT_EQ(history_of(id), std::vector<std::string>{"a\nb\n"});

  // A body that already has "\r\n" gains no second carriage return; a save within the
  // coalescing window stores no further version.
  write(id, "p\r\nq\n");
  EXPECT_EQ(read_file(vault_ / "Win.md"), "p\r\nq\r\n");
  EXPECT_EQ(history_of(id), std::vector<std::string>{"a\nb\n"});
  // Reading gives the line endings as they are on disk, unlike the history, which holds "\n".
  EXPECT_EQ(read(id)["body"], "p\r\nq\r\n");
  // The index follows the write.
  EXPECT_EQ(scalar("SELECT title FROM notes WHERE id = '" + id + "'"), "Win");
  // The letter p occurs only in the second body, so a match shows that the full-text index
  // followed the latest save.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM notes_fts WHERE notes_fts MATCH 'p'"), "1");
}

TEST_F(NoteReadWriteTest, LineEndingsFollowTheFirst4096BytesOfTheFile) {
  struct Case {
    std::string name;
    std::string file;
    std::string body;
    std::string written;
  };
  // With 4094 letters the "\r\n" fills bytes 4095 and 4096 and still counts. After this filler of
  // 4096 it starts at byte 4097, so the file is treated as having "\n" endings. In the last two
  // cases a byte order mark, whether in the body or in the old file, does not reach the written
  // file.
  const std::string filler(4096, 'z');
  const std::vector<Case> cases = {
      {"lf.md", "a\nb\n", "c\nd\n", "c\nd\n"},
      {"crlf_at_end_of_probe.md", std::string(4094, 'z') + "\r\n", "c\n", "c\r\n"},
      {"crlf_after_probe.md", filler + "\r\n", "c\n", "c\n"},
      {"bom_body.md", "a\n", "\xEF\xBB\xBF" "c\n", "c\n"},
      {"bom_file.md", "\xEF\xBB\xBF" "a\r\n", "c\n", "c\r\n"},
  };
  for (const auto& c : cases) write_note(c.name, c.file);
  scan();
  for (const auto& c : cases) {
    write(id_of(c.name), c.body);
    EXPECT_EQ(read_file(vault_ / c.name), c.written) << c.name;
  }
}

TEST_F(NoteReadWriteTest, WriteOfAMissingOrUnreadableFileStoresNoVersion) {
  const std::string gone = indexed("Deep/Gone.md", "old\n");
  const std::string binary = indexed("Binary.md", "text\n");
  fs::remove_all(vault_ / "Deep");
  // The note was indexed as text, so its row exists; 0xFF never occurs in UTF-8, which makes the
  // current content unreadable as text. The space after \xFE also ends the escape, since b, a and
  // d are hex digits.
  write_file(vault_ / "Binary.md", std::string("\xFF\xFE bad", 6));

  write(gone, "new\n");
  // The folder was removed with the file, so the write has to create it again.
  EXPECT_EQ(read_file(vault_ / "Deep/Gone.md"), "new\n");
  write(binary, "fixed\n");
  EXPECT_EQ(read_file(vault_ / "Binary.md"), "fixed\n");
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM note_history"), "0");
}

TEST_F(NoteReadWriteTest, TheReplacedTextIsKeptEvenWhenTheReindexFails) {
  // A note row at a symbolic link: the write reaches the real file and the re-index of
  // the stored path refuses the link. The save happened, so it is answered as one, and
  // the text it replaced stays.
  write_note("Real.md", "precious\n");
  fs::create_symlink("Real.md", vault_ / "Link.md");
  // The row is added by hand because the index refuses links, so a scan would not supply it.
  add_note("n-link", "Link.md");

  const auto saved = write("n-link", "replacement\n");
  EXPECT_EQ(saved["id"], "n-link") << saved;
  // The text lands in the link's target, and the version below is the target's old text, filed
  // under the link's note id.
  EXPECT_EQ(read_file(vault_ / "Real.md"), "replacement\n");
  EXPECT_EQ(history_of("n-link"), std::vector<std::string>{"precious\n"});
}

TEST_F(NoteReadWriteTest, AFailedVersionIsLoggedAndTheSaveGoesOn) {
  const std::string id = indexed("Kept.md", "old\n");
  // Without its table the snapshot fails, while the notes table that the save needs stays intact.
  exec("DROP TABLE note_history");
  auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(8);
  // Level, logger name and text without a timestamp, so that the line can be compared as a string.
  sink->set_pattern("%l %n %v");
  auto logger = vantorel_lib::logging::logger("vantorel_lib::commands");
  // Attached after the scan and removed right after the save, so that just the save's messages are
  // caught. The pop_back takes off the last sink, which is this one as long as nothing else is
  // added in between.
  logger->sinks().push_back(sink);
  write(id, "new\n");
  logger->sinks().pop_back();
  EXPECT_EQ(read_file(vault_ / "Kept.md"), "new\n");
  const auto lines = sink->last_formatted();
  ASSERT_EQ(lines.size(), 1u);
  // Only the beginning is compared, because the rest of the message is SQLite's own wording.
  EXPECT_TRUE(lines[0].starts_with("warning vantorel_lib::commands note_history snapshot failed for " + id +
                                   ": sqlite error: "))
      << lines[0];
}

TEST_F(NoteReadWriteTest, WritesOutsideTheVaultOrIntoHiddenFoldersAreRefused) {
  const fs::path outside = temp_home_.make_dir("outside");
  write_file(outside / "x.md", "outside\n");
  fs::create_symlink(outside, vault_ / "out");
  // The rows are added by hand so that the note lookup succeeds and the path itself causes the
  // refusal; otherwise the answer would be NotFound. The first path leaves the vault through a
  // link, the last through "..", and the middle one enters a hidden folder.
  add_note("n-out", "out/x.md");
  add_note("n-trash", ".trash/y.md");
  add_note("n-up", "../x.md");

  for (const std::string id : {"n-out", "n-trash", "n-up"}) {
    const auto refused = write(id, "changed\n", false);
    EXPECT_EQ(refused["kind"], "InvalidArg") << id << " " << refused;
    EXPECT_EQ(refused["retriable"], false);
  }
  EXPECT_EQ(read_file(outside / "x.md"), "outside\n");
  // A save creates missing parent folders, so the absent folder shows that the refusal comes
  // before that step.
  EXPECT_FALSE(fs::exists(vault_ / ".trash"));
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM note_history"), "0");
}

TEST_F(NoteReadWriteTest, ReadReturnsTheFileTextAndTheRowsMetadata) {
  const std::string id = indexed("Projects/Plan.md", "\xEF\xBB\xBF---\ntags: [a]\n---\n# Plan\r\nbody\r\n");
  // Set in the database alone, so a true value in the answer must come from the row and not from
  // the file.
  run("UPDATE notes SET starred = 1 WHERE id = ?", id);

  const auto content = read(id);
  EXPECT_EQ(content["id"], id);
  EXPECT_EQ(content["path"], "Projects/Plan.md");
  // The byte order mark is gone, but the mixed line endings come back untouched.
  EXPECT_EQ(content["body"], "---\ntags: [a]\n---\n# Plan\r\nbody\r\n");
  EXPECT_EQ(content["title"], "Plan");
  ASSERT_TRUE(content["frontmatter_json"].is_string()) << content;
  // The field is a string that itself holds JSON, hence the second parse.
  EXPECT_EQ(nlohmann::json::parse(content["frontmatter_json"].get<std::string>())["tags"], nlohmann::json({"a"}));
  EXPECT_EQ(content["starred"], true);
}

TEST_F(NoteReadWriteTest, ReadTitleFallsBackToTheFileNameWithoutTrailingMd) {
  // "b.md.md" loses both endings and becomes "b", whereas ".markdown" is kept as part of the
  // title.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Projects/Plan.md", "Plan"}, {"a/b.md.md", "b"}, {"Read me.markdown", "Read me.markdown"}};
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const std::string id = "n" + std::to_string(i);
    add_note(id, cases[i].first);
    // No scan follows, so the title stays NULL and the fallback has to supply it.
    run("UPDATE notes SET title = NULL WHERE id = ?", id);
    write_note(cases[i].first, "text");
    const auto content = read(id);
    EXPECT_EQ(content["title"], cases[i].second) << cases[i].first;
    EXPECT_TRUE(content["frontmatter_json"].is_null());
    EXPECT_EQ(content["starred"], false);
  }
}

TEST_F(NoteReadWriteTest, ReadAndWriteFailures) {
  const std::string missing = indexed("Missing.md", "x");
  const std::string trashed = indexed("Trashed.md", "y");
  const std::string invalid = indexed("Invalid.md", "z");
  fs::remove(vault_ / "Missing.md");
  // 0xC3 opens a two-byte UTF-8 sequence, but 0x28 is no continuation byte, so the file cannot be
  // read as text.
  write_file(vault_ / "Invalid.md", std::string("\xC3\x28", 2));
  run("UPDATE notes SET deleted_at = 1 WHERE id = ?", trashed);

  const auto gone = read(missing, false);
  // Built as a plain json value, whose keys are sorted, then parsed into the ordered type; kind,
  // message, retriable is already alphabetical, so the order agrees.
  EXPECT_EQ(gone, nlohmann::ordered_json::parse(
                      nlohmann::json{{"kind", "Io"},
                                     {"message", "read " + (vault_ / "Missing.md").string() +
                                                     ": No such file or directory (os error 2)"},
                                     {"retriable", true}}
                          .dump()));
  const auto not_text = read(invalid, false);
  EXPECT_EQ(not_text["kind"], "Io");
  EXPECT_EQ(not_text["retriable"], true);
  // A trashed note and an unknown id get the same answer, for reading and for writing.
  for (const std::string& id : {trashed, std::string("no-such-id")}) {
    const nlohmann::ordered_json expected = {{"kind", "NotFound"}, {"message", "note " + id + " not found"}, {"retriable", false}};
    EXPECT_EQ(read(id, false), expected);
    EXPECT_EQ(write(id, "w", false), expected);
  }
  // Just the row was marked as deleted, so the file is still in place and would show a write that
  // slipped through.
  EXPECT_EQ(read_file(vault_ / "Trashed.md"), "y");
}

}  // namespace
