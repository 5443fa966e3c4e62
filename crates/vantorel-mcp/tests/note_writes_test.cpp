// The note-writing tools through the dispatch, on a real vault and index: create,
// update, edit, append, delete to the trash and rename, with their refusals.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "../../vantorel-embed/tests/tiny_definition.hpp"
#include "../src/tools/note_writes.hpp"
#include "write_path_fixture.hpp"

namespace vantorel_mcp::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::StartsWith;

using Rows = std::vector<std::vector<std::string>>;

// Drives each note-writing tool by name and checks three things together: the JSON answer or
// error, the file on disk, and the rows in the index. Files are usually written and scanned first,
// so that the tool finds a note row for them; tests that skip the scan do so to make disk and
// index disagree. Refusals are followed by checks that the files are unchanged or absent. The last
// tests add an embedding model and look at the chunk queue after a write.
class NoteWritesTest : public WriteToolsTest {};

TEST_F(NoteWritesTest, CreatePlacesTheNoteInAnExistingFolderOnly) {
  fs::create_directory(vault_ / "Projects");
  // The request has no extension; ".md" is added, and the answer reports the path really used.
  EXPECT_EQ(answer("create_note", args({{"path", "Projects/Plan"}, {"content", "# Plan\n"}})),
            Json::parse(R"({"ok":true,"path":"Projects/Plan.md"})"));
  EXPECT_EQ(read("Projects/Plan.md"), "# Plan\n");
  EXPECT_NE(note_id("Projects/Plan.md"), "") << "indexed before the answer";

  // With no folder "Nope", the slash is dropped and the note lands in the root as NopePlan.md. The
  // caller learns of this only from the returned path.
  EXPECT_EQ(answer("create_note", args({{"path", "Nope/Plan.md"}, {"content", "x"}}))["path"], "NopePlan.md");
  EXPECT_FALSE(fs::exists(vault_ / "Nope")) << "no folder is created";

  // A blank path falls back to Untitled.md, and empty content is a valid note.
  EXPECT_EQ(answer("create_note", args({{"path", "  "}, {"content", ""}}))["path"], "Untitled.md");
  // The fallback name is not numbered, so a second blank path meets the first note and is refused.
  auto again = failure("create_note", args({{"path", ""}, {"content", "y"}}));
  EXPECT_EQ(again.code, error_code::kInvalidParams);
  EXPECT_EQ(again.message,
            "already exists: Untitled.md — use update_note to overwrite it, edit_note for a partial change, or pick a "
            "different path");
  EXPECT_EQ(read("Untitled.md"), "");
  EXPECT_THAT(failure("create_note", args({{"path", "Projects/Plan.md"}, {"content", "z"}})).message,
              StartsWith("already exists: Projects/Plan.md — "));
  EXPECT_EQ(read("Projects/Plan.md"), "# Plan\n");
}

TEST_F(NoteWritesTest, CreateNeverLandsInALockedFolderOrAHiddenOne) {
  write("Vault/x.md", "x");
  scan();
  lock_folder("Vault");
  EXPECT_THAT(failure("create_note", args({{"path", "Vault/new.md"}, {"content", "x"}})).message,
              StartsWith("locked: 'Vault/new.md' is under a locked folder"));
  // Written with '\', the request only becomes a path in the locked folder when resolved.
  EXPECT_THAT(failure("create_note", args({{"path", "Vault\\new.md"}, {"content", "x"}})).message,
              StartsWith("locked: 'Vault/new.md' is under a locked folder"));
  // The folder is created first because a path into a missing folder is folded into the file name,
  // as with Nope/Plan.md above, and would not reach the hidden folder.
  fs::create_directory(vault_ / ".trash");
  EXPECT_EQ(failure("create_note", args({{"path", ".trash/new.md"}, {"content", "x"}})).code,
            error_code::kInvalidParams);
  EXPECT_FALSE(exists("Vault/new.md"));
  EXPECT_FALSE(exists(".trash/new.md"));
}

TEST_F(NoteWritesTest, TagsBecomeFrontMatterThatReadsBackExactly) {
  // One leading '#' and outer spaces are stripped and empty results dropped, so four entries give
  // two tags. A blank line separates the block from the body.
  ASSERT_TRUE(call("create_note", args({{"path", "t.md"}, {"tags", {"#a", "  b ", "", "#"}}, {"content", "Body"}})));
  EXPECT_EQ(read("t.md"), "---\ntags: [a, b]\n---\n\nBody");

  // Tags that plain YAML would misread are quoted, and read back as the same texts.
  const std::vector<std::string> quoted = {"2024", "true", "日本語", "tag_ok/sub-x", "v1.2"};
  ASSERT_TRUE(call("create_note", args({{"path", "odd.md"}, {"tags", quoted}, {"content", "Body"}})));
  // Unquoted, 2024 would read as a number and true as a boolean. The dot in v1.2 also leads to
  // quotes, while '_', '/', '-' and non-ASCII letters stay plain.
  EXPECT_EQ(read("odd.md"), "---\ntags: [\"2024\", \"true\", 日本語, tag_ok/sub-x, \"v1.2\"]\n---\n\nBody");
  std::vector<std::string> indexed;
  for (const auto& row : rows("SELECT tag FROM tags WHERE note_id = '" + note_id("odd.md") + "' ORDER BY tag")) {
    indexed.push_back(row[0]);
  }
  EXPECT_THAT(indexed, ElementsAre("2024", "tag_ok/sub-x", "true", "v1.2", "日本語"));
  EXPECT_EQ(scalar("SELECT title FROM notes WHERE path = 'odd.md'"), "odd") << "no key was added";

  // A tag the parser would not read back is refused, naming it, and nothing is written.
  for (const std::string tag : {"a, b", "x\"y", "k: v", "]", "{a: 1}", "back\\slash", "x], title: Injected"}) {
    // A good tag comes first to show that one bad entry refuses the whole list. The last case
    // would otherwise close the list early and add a title key of its own.
    auto refused = failure("create_note", args({{"path", "r.md"}, {"tags", {"ok", tag}}, {"content", "x"}}));
    EXPECT_EQ(refused.code, error_code::kInvalidParams) << tag;
    EXPECT_THAT(refused.message, StartsWith("invalid tag \"" + tag + "\"")) << tag;
  }
  EXPECT_FALSE(exists("r.md"));

  // A line break inside a tag would begin a new front matter line, here an id key. This check has
  // its own message, which does not name the tag.
  auto control = failure("create_note", args({{"path", "c.md"}, {"tags", {"ok", "a\nid: evil"}}, {"content", "x"}}));
  EXPECT_EQ(control.code, error_code::kInvalidParams);
  EXPECT_EQ(control.message, "tags must not contain control characters");
  EXPECT_FALSE(exists("c.md"));

  // Blank lines before the opening "---" do not hide existing front matter, so a second block is
  // not stacked on top of it.
  EXPECT_EQ(failure("create_note", args({{"path", "f.md"}, {"tags", {"a"}}, {"content", "\n  \n---\nx: 1\n---\n"}}))
                .message,
            "content already starts with frontmatter — put the tags there instead of using the `tags` argument");
  // An empty tag array counts as no tags, so the same kind of content is accepted and written
  // unchanged.
  ASSERT_TRUE(call("create_note", args({{"path", "f.md"}, {"tags", Json::array()}, {"content", "---\nx: 1\n---\n"}})));
  EXPECT_EQ(read("f.md"), "---\nx: 1\n---\n");
}

TEST_F(NoteWritesTest, UpdateReplacesTheBodyAndKeepsTheOldOne) {
  EXPECT_EQ(failure("update_note", args({{"path", "none.md"}, {"content", "x"}})).message,
            "not found: none.md — use create_note to make a new note");
  write("n.md", "before\n");
  scan();
  // A leading slash is accepted and resolves to n.md, but the answer repeats the path as the
  // caller wrote it.
  EXPECT_EQ(answer("update_note", args({{"path", "/n.md"}, {"content", "after\n"}})),
            Json::parse(R"({"ok":true,"path":"/n.md"})"));
  EXPECT_EQ(read("n.md"), "after\n");
  // The history row holds the text from before the update, not the new one.
  EXPECT_EQ(rows("SELECT content FROM note_history"), (Rows{{"before\n"}}));
}

TEST_F(NoteWritesTest, EditReplacesExactlyWhatItIsAskedTo) {
  write("e.md", "aXa");
  scan();
  struct Case {
    Json arguments;
    std::string message;  // empty: succeeds
    std::string file;     // the file afterwards
    int replacements = 0;
  };
  // The cases share one file and must run in this order: aXa becomes aYa, then bYb, and each
  // refusal leaves the text of the step before. The last case shows that a null replace_all counts
  // as false.
  const std::vector<Case> cases = {
      {args({{"old_string", "a"}, {"new_string", "b"}}),
       "old_string matches 2 places in e.md. Add more surrounding context to make it unique, or set replace_all: "
       "true to replace every occurrence.",
       "aXa"},
      {args({{"old_string", "X"}, {"new_string", "X"}}), "no change: old_string equals new_string", "aXa"},
      {args({{"old_string", ""}, {"new_string", "b"}}), "old_string must not be empty", "aXa"},
      {args({{"old_string", "Y"}, {"new_string", "b"}}),
       "old_string not found in e.md. Read the note first (read_note) and copy the exact text, including whitespace "
       "and indentation.",
       "aXa"},
      {args({{"old_string", "aXa"}, {"new_string", "aYa"}}), "", "aYa", 1},
      {args({{"old_string", "a"}, {"new_string", "b"}, {"replace_all", true}}), "", "bYb", 2},
      {args({{"old_string", "b"}, {"new_string", "c"}, {"replace_all", nullptr}}),
       "old_string matches 2 places in e.md. Add more surrounding context to make it unique, or set replace_all: "
       "true to replace every occurrence.",
       "bYb"},
  };
  for (const auto& [arguments, message, file, replacements] : cases) {
    Json call_args = arguments;
    call_args["path"] = "e.md";
    if (message.empty()) {
      // Comparing the dumped text, not parsed values, also fixes the order of the keys.
      Json out = answer("edit_note", call_args);
      EXPECT_EQ(out.dump(), R"({"ok":true,"path":"e.md","replacements":)" + std::to_string(replacements) + "}")
          << arguments.dump();
    } else {
      auto error = failure("edit_note", call_args);
      EXPECT_EQ(error.code, error_code::kInvalidParams);
      EXPECT_EQ(error.message, message) << arguments.dump();
    }
    EXPECT_EQ(read("e.md"), file) << arguments.dump();
  }

  // Counting resumes after the end of a match: "aa" is found at 0 and then at 2, and the one at 1
  // is skipped.
  EXPECT_EQ(server::count_occurrences("aaaa", "aa"), 2u) << "matches never overlap";
  write("crlf.md", "one\r\ntwo\r\n");
  scan();
  // The file on disk does contain these bytes, yet they are not found: the search does not run on
  // the raw CRLF text.
  EXPECT_THAT(failure("edit_note", args({{"path", "crlf.md"}, {"old_string", "one\r\ntwo"}, {"new_string", "x"}}))
                  .message,
              StartsWith("old_string not found in crlf.md."));
  EXPECT_EQ(failure("edit_note", args({{"path", "gone.md"}, {"old_string", "a"}, {"new_string", "b"}})).message,
            "not found: gone.md — use search_notes or list_notes to locate the note");
}

TEST_F(NoteWritesTest, AppendAddsOneLineBreakOnlyWhereNeeded) {
  // Only a non-empty body without a final line break gets one inserted. The appended text itself
  // is written as given, with no break added after it.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"line", "line\nmore"}, {"line\n", "line\nmore"}, {"", "more"}};
  for (const auto& [body, expected] : cases) {
    write("a.md", body);
    scan();
    ASSERT_TRUE(call("append_note", args({{"path", "a.md"}, {"content", "more"}})));
    EXPECT_EQ(read("a.md"), expected) << body;
  }
  EXPECT_EQ(failure("append_note", args({{"path", "b.md"}, {"content", "x"}})).message,
            "not found: b.md — use create_note to make a new note");
}

TEST_F(NoteWritesTest, DeleteMovesTheFileIntoTheTrashUnderItsId) {
  write("d/n.md", "bye\n");
  write("d/n.markdown", "other\n");
  scan();
  // Written after the scan, so this file exists on disk but has no note row.
  write("d/unindexed.md", "never scanned\n");
  // The id is read now because the lookup by path finds nothing once the note is deleted.
  const std::string id = note_id("d/n.md");
  ASSERT_FALSE(id.empty());
  // The update leaves a history row to check later, and makes the trashed text differ from the
  // scanned one.
  ASSERT_TRUE(call("update_note", args({{"path", "d/n.md"}, {"content", "changed\n"}})));

  EXPECT_EQ(answer("delete_note", args({{"path", "d/n.md"}})), Json::parse(R"({"ok":true,"path":"d/n.md"})"));
  EXPECT_FALSE(exists("d/n.md"));
  EXPECT_EQ(read(".trash/" + id + ".md"), "changed\n");
  EXPECT_EQ(note_id("d/n.md"), "");
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM note_history WHERE note_id = '" + id + "'"), "1") << "history stays";

  // The file exists and was there during the scan, so the extension alone causes this refusal.
  EXPECT_EQ(failure("delete_note", args({{"path", "d/n.markdown"}})).message, "note path must end with .md");
  EXPECT_EQ(failure("delete_note", args({{"path", "d/n.md"}})).message,
            "not found: d/n.md — use search_notes or list_notes to locate the note");
  // Delete goes by the note row, not the file. Here the message goes on after the usual hint,
  // unlike the one for d/n.md, whose file is gone.
  EXPECT_THAT(failure("delete_note", args({{"path", "d/unindexed.md"}})).message,
              StartsWith("not found: d/unindexed.md — use search_notes or list_notes to locate the note (paths"));
  EXPECT_TRUE(exists("d/unindexed.md")) << "a file without a note row is not moved";
}

TEST_F(NoteWritesTest, RenameMovesTheNoteAndNeverReplacesAnything) {
  write("a.md", "alpha body that identifies the note\n");
  write("taken.md", "taken\n");
  scan();
  const std::string id = note_id("a.md");

  // Both files are read back afterwards, since a plain file system rename could silently replace
  // the target.
  EXPECT_EQ(failure("rename_note", args({{"path", "a.md"}, {"new_path", "taken.md"}})).message,
            "already exists: taken.md — pick a different new_path or delete_note it first");
  EXPECT_EQ(read("a.md"), "alpha body that identifies the note\n");
  EXPECT_EQ(read("taken.md"), "taken\n");

  // The index still has the old text. The rename has to move the bytes now on disk and keep the id
  // even though the content no longer matches what was scanned.
  write("a.md", "edited outside since the last scan\n");
  // Missing folders in the new path are created, unlike in create_note.
  EXPECT_EQ(answer("rename_note", args({{"path", "a.md"}, {"new_path", "new/folder/b.md"}})),
            Json::parse(R"({"ok":true,"path":"new/folder/b.md"})"));
  EXPECT_FALSE(exists("a.md"));
  EXPECT_EQ(read("new/folder/b.md"), "edited outside since the last scan\n");
  EXPECT_EQ(note_id("a.md"), "");
  EXPECT_EQ(note_id("new/folder/b.md"), id) << "the move keeps the note's id";

  lock_folder("private");
  // The lock applies to the destination too, and a refused move leaves the source where it was.
  EXPECT_THAT(failure("rename_note", args({{"path", "taken.md"}, {"new_path", "private/t.md"}})).message,
              StartsWith("locked: 'private/t.md' is under a locked folder"));
  EXPECT_TRUE(exists("taken.md"));
  EXPECT_EQ(failure("rename_note", args({{"path", "missing.md"}, {"new_path", "m2.md"}})).message,
            "not found: missing.md — use search_notes or list_notes to locate the note");
  EXPECT_EQ(failure("rename_note", args({{"path", "taken.md"}, {"new_path", "t.markdown"}})).message,
            "note path must end with .md");
}

// With the stand-in model loaded, a write embeds the queue before it answers.
class NoteWritesWithModelTest : public WriteToolsTest {
 protected:
  // The base setup has to run first because the tokenizer file goes into its temporary home.
  // Without the model file the tests are skipped, not failed.
  void SetUp() override {
    WriteToolsTest::SetUp();
    const fs::path model = fs::path(VANTOREL_SOURCE_DIR) / ".deps/test-model/model.onnx";
    if (!fs::exists(model)) GTEST_SKIP() << "test model missing (run scripts/setup): " << model;
    const fs::path tokenizer = temp_home_.root() / "tokenizer.json";
    vantorel_testing::write_file(tokenizer, tiny::definition().dump());
    auto loaded = vantorel_embed::Embedder::load(model, tokenizer);
    ASSERT_TRUE(loaded) << loaded.error().message();
    embedder_.emplace(std::move(*loaded));
    index_.emplace();
  }
};

TEST_F(NoteWritesWithModelTest, CreatedNotesChunksAreActiveBeforeTheAnswer) {
  ASSERT_TRUE(call("create_note", args({{"path", "cat.md"}, {"content", "# The cat\n\nthe cat sat on the mat\n"}})));
  const std::string id = note_id("cat.md");
  // Without this check the next one would also pass for a note that produced no chunks.
  EXPECT_NE(scalar("SELECT COUNT(*) FROM chunks WHERE note_id = '" + id + "' AND deleted_at IS NULL"), "0");
  // Chunks and embeddings are tied by content hash, so the join finds a vector through the text
  // and not through the note.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM chunks c JOIN chunk_embeddings e ON e.content_hash = c.content_hash "
                   "WHERE c.note_id = '" + id + "' AND e.status <> 'active'"),
            "0");
  // Equal counts mean that no row is left in another state or with another vector size.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM chunk_embeddings WHERE status = 'active' AND dim = 768"),
            scalar("SELECT COUNT(*) FROM chunk_embeddings"));
}

TEST_F(NoteWritesWithModelTest, OneWriteEmbedsAtMost256QueuedChunks) {
  std::string values;
  // 300 rows with distinct hashes and texts are put in the queue, more than one write may take.
  for (int i = 0; i < 300; ++i) {
    if (!values.empty()) values += ",";
    values += "('hash" + std::to_string(i) + "', 'the dog in the garden " + std::to_string(i) +
              "', 'm', 'pending', 0, 'none')";
  }
  exec("INSERT INTO chunk_embeddings (content_hash, text, model_version, status, updated_at, title) VALUES " + values);
  write("n.md", "x");
  scan();
  ASSERT_TRUE(call("update_note", args({{"path", "n.md"}, {"content", "hello world"}})));
  // At least 44 of the 300 queued rows are still waiting after this write; the next check shows
  // that rows beyond the limit are not marked as failed.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM chunk_embeddings WHERE status = 'active'"), "256");
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM chunk_embeddings WHERE status = 'failed'"), "0");
}

}  // namespace
}  // namespace vantorel_mcp::testing
