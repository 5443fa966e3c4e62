// The write path: path checks, lock checks, normalised bodies, atomic writes that keep
// the replaced text as a version, and the re-index (and embedding) after a write.
#include <sys/stat.h>

#include <sstream>

#include <gmock/gmock.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>
#include <gtest/gtest.h>

#include "../src/tools/write_path.hpp"
#include "vantorel_core/note_files.hpp"
#include "vantorel_core/embed_index_chunks.hpp"
#include "write_path_fixture.hpp"

namespace vantorel_mcp::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Follows a client's path and text down to the note file. Path spellings are reduced to one form,
// joined to the vault with links resolved, and checked against folder and note locks; a write then
// replaces the file, keeps the old text in note_history and updates the index. Some tests call
// these steps directly, others go through whole tools with call, answer and failure. Files written
// by a test are unknown to the database until scan() runs, so it must come before lock_note or
// note_id, which look the note up by path.
TEST(LookupForm, SpellingsOfOnePathAgree) {
  for (const char* spelling : {"notes/a.md", "/notes/a.md", "  notes/a.md \t", "notes//a.md", "notes/./a.md",
                               "//notes/a.md/"}) {
    EXPECT_EQ(server::lookup_form(spelling), "notes/a.md") << spelling;
  }
  // The input mixes two spellings of é: e followed by the combining accent CC 81, and the single
  // character C3 A9. Both must become C3 A9, or one name could miss the entry stored under the
  // other.
  EXPECT_EQ(server::lookup_form("e\xCC\x81t\xC3\xA9.md"), "\xC3\xA9t\xC3\xA9.md") << "brought to NFC";
  EXPECT_EQ(server::lookup_form("a/../b.md"), "a/../b.md") << "'..' is kept for safe_join to refuse";
}

class WritePathTest : public WriteToolsTest {};

TEST_F(WritePathTest, SafeJoinAcceptsPlainPathsAndRefusesTheRest) {
  for (const char* spelling : {"notes/a.md", "/notes/a.md", " notes/a.md ", "notes//a.md", "notes/./a.md"}) {
    auto joined = server::safe_join(vault_, spelling);
    ASSERT_TRUE(joined) << spelling << ": " << joined.error().message;
    // Normalised first, so the test does not depend on how safe_join writes the joined path, only
    // on where it leads.
    EXPECT_EQ(fs::path(*joined).lexically_normal(), vault_ / "notes/a.md") << spelling;
  }
  struct Refused {
    // A std::string because one case contains a NUL. It is built with its length, 13 bytes; from a
    // plain C string it would end at "a.md" and be a valid path.
    std::string path;
    std::string message;
  };
  // The rows also fix which message wins. The NUL case contains ".." as well but is reported for
  // the NUL, and "../a.md" is reported for the ".." although it starts with a dot. A leading "./"
  // is refused, while the "." inside "notes/./a.md" is accepted above. "/" and blanks count as
  // empty, since nothing is left after trimming.
  const std::vector<Refused> refused = {
      {"../a.md", "path must be a relative path without '..'"},
      {"notes/../a.md", "path must be a relative path without '..'"},
      {"./a.md", "path must be a relative path without '..'"},
      {"/", "path must not be empty"},
      {"   ", "path must not be empty"},
      {".trash/01ABC.md", "path must not name a hidden file or folder (a component starting with '.')"},
      {"notes/.obsidian/app.md", "path must not name a hidden file or folder (a component starting with '.')"},
      {".vantorel/state.md", "path must not name a hidden file or folder (a component starting with '.')"},
      {std::string("a.md\0/../../x", 13), "path must not contain NUL characters"},
  };
  for (const auto& [path, message] : refused) {
    auto joined = server::safe_join(vault_, path);
    ASSERT_FALSE(joined) << path;
    EXPECT_EQ(joined.error().code, error_code::kInvalidParams) << path;
    EXPECT_EQ(joined.error().message, message) << path;
  }
}

TEST_F(WritePathTest, SymbolicLinksMayNotLeadOutOfTheVault) {
  const fs::path outside = temp_home_.make_dir("outside");
  vantorel_testing::write_file(outside / "secret.md", "secret\n");
  fs::create_directory_symlink(outside, vault_ / "out");
  fs::create_symlink(outside / "planted.md", vault_ / "dangling.md");  // target missing
  fs::create_symlink("../outside/secret.md", vault_ / "relative.md");
  write("inside/real.md", "real\n");
  fs::create_symlink("inside/real.md", vault_ / "alias.md");

  // Two of these have no file at their end: "out/new.md" and the target of "dangling.md". Refusing
  // only files that exist would let a create go through the link and make a new file outside.
  for (const char* path : {"out/secret.md", "out/new.md", "dangling.md", "relative.md"}) {
    auto joined = server::safe_join(vault_, path);
    ASSERT_FALSE(joined) << path;
    EXPECT_EQ(joined.error().message, "path leads outside the vault") << path;
  }
  auto alias = server::locate_in_vault(vault_, "alias.md");
  ASSERT_TRUE(alias) << alias.error().message;
  // The resolved path names the link's target and not the link.
  EXPECT_EQ(alias->real_rel, "inside/real.md");

  // Through the tools: nothing outside is read, written or created.
  EXPECT_EQ(failure("update_note", args({{"path", "out/secret.md"}, {"content", "x"}})).message,
            "path leads outside the vault");
  EXPECT_EQ(failure("create_note", args({{"path", "dangling.md"}, {"content", "x"}})).code,
            error_code::kInvalidParams);
  EXPECT_FALSE(fs::exists(outside / "planted.md"));
  EXPECT_EQ(vantorel_testing::read_file(outside / "secret.md"), "secret\n");
}

TEST_F(WritePathTest, LockedFolderAndLockedNoteAreRefusedInEverySpelling) {
  write("a/b/c.md", "# C\nbody\n");
  write("free.md", "free\n");
  // Gives free.md its database row. Without it note_id would return an empty id, and the lock
  // below would not reach the note.
  scan();
  lock_folder("a");
  // The lock is on "a", two levels above the note, so every ancestor folder counts. The message
  // repeats the path as the client wrote it, spaces and slashes included, though the check uses
  // the cleaned form.
  for (const char* spelling : {"a/b/c.md", "/a//b/./c.md", " a/b/c.md "}) {
    auto refused = server::ensure_path_unlocked(state(), spelling);
    ASSERT_FALSE(refused) << spelling;
    EXPECT_EQ(refused.error().code, error_code::kInvalidParams);
    EXPECT_EQ(refused.error().message, "locked: '" + std::string(spelling) +
                                           "' is under a locked folder (this note is not accessible from MCP)");
  }
  EXPECT_TRUE(server::ensure_path_unlocked(state(), "a")) << "the folder itself is only an ancestor check";
  EXPECT_FALSE(server::ensure_path_unlocked(state(), "a/new.md")) << "no note there, but below the lock";
  EXPECT_TRUE(server::ensure_path_unlocked(state(), "b/new.md"));

  lock_note("free.md");
  auto refused = server::ensure_path_unlocked(state(), "/free.md");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "locked: '/free.md' is locked (this note is not accessible from MCP)");

  // Every tool that names the note says so, and the file stays as it was.
  EXPECT_THAT(failure("append_note", args({{"path", "a/b/c.md"}, {"content", "x"}})).message,
              StartsWith("locked: 'a/b/c.md' is under a locked folder"));
  EXPECT_THAT(failure("note_history", args({{"path", "free.md"}})).message, StartsWith("locked: 'free.md' is locked"));
  EXPECT_EQ(read("a/b/c.md"), "# C\nbody\n");
}

TEST_F(WritePathTest, LocksApplyToThePathReachedThroughALink) {
  write("private/plan.md", "plan\n");
  scan();
  lock_folder("private");
  fs::create_directory_symlink(vault_ / "private", vault_ / "shared");
  fs::create_symlink("private/plan.md", vault_ / "plan-link.md");
  // Only "private" is locked, and the links are made after the scan, so a refusal has to come from
  // following the link. The last path names no existing note: its folder alone decides.
  for (const char* path : {"shared/plan.md", "plan-link.md", "shared/new.md"}) {
    auto refused = server::ensure_path_unlocked(state(), path);
    ASSERT_FALSE(refused) << path;
    EXPECT_THAT(refused.error().message, HasSubstr("is under a locked folder")) << path;
  }
  EXPECT_FALSE(call("update_note", args({{"path", "plan-link.md"}, {"content", "leaked"}})));
  EXPECT_EQ(read("private/plan.md"), "plan\n");
}

TEST_F(WritePathTest, FolderTreeLocksCompareFoldersExactly) {
  // "A" and "a" are two folders only on a case-sensitive file system, which this test needs.
  // SQLite's LIKE ignores ASCII case by default, so a lock query built on it would mix them up.
  write("A/locked.md", "x\n");
  write("a/open.md", "y\n");
  scan();
  lock_note("A/locked.md");
  EXPECT_TRUE(server::ensure_folder_tree_unlocked(state(), "a")) << "'A' is another folder";
  auto refused = server::ensure_folder_tree_unlocked(state(), "A");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "locked: 'A' contains locked notes (not accessible from MCP)");

  // A lock on the folder itself and one on a folder below it both block the tree. The table is
  // cleared in each round so that only one lock can be the cause.
  for (const char* locked : {"a", "a/x"}) {
    exec("DELETE FROM folder_locks");
    lock_folder(locked);
    auto tree = server::ensure_folder_tree_unlocked(state(), "a");
    ASSERT_FALSE(tree) << locked;
    EXPECT_EQ(tree.error().message, "locked: 'a' contains a locked folder (not accessible from MCP)");
  }
  exec("DELETE FROM folder_locks");
  lock_folder("ab");
  // "ab" starts with the same letter but is a sibling, not a child. Comparing bare prefixes
  // without the slash would refuse "a" here.
  EXPECT_TRUE(server::ensure_folder_tree_unlocked(state(), "a"));
}

TEST_F(WritePathTest, BodiesAreReadNormalised) {
  write("crlf.md", "\xEF\xBB\xBFline one\r\nline two\r\n");
  // The bytes FF and FE never occur in valid UTF-8. Such a file is reported as an internal error,
  // since the fault lies in the stored note and not in the client's parameters.
  write("bad.md", "ok \xFF\xFE bytes");
  auto body = server::read_existing_body(state(), "crlf.md");
  ASSERT_TRUE(body) << body.error().message;
  // Two layers: the result says whether reading worked, the optional inside whether there was a
  // file. A missing note is therefore a success with an empty optional, as checked next.
  EXPECT_EQ(**body, "line one\nline two\n");

  auto missing = server::read_existing_body(state(), "missing.md");
  ASSERT_TRUE(missing);
  EXPECT_FALSE(*missing);

  auto bad = server::read_existing_body(state(), "bad.md");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().code, error_code::kInternalError);
  EXPECT_THAT(bad.error().message, StartsWith("read bad.md: "));

  // The ending is compared exactly and only at the end of the name. "crlf.MD" is refused although
  // crlf.md exists.
  for (const char* path : {"crlf.MD", "notes/a.markdown", "a.md.txt"}) {
    auto refused = server::read_existing_body(state(), path);
    ASSERT_FALSE(refused) << path;
    EXPECT_EQ(refused.error().message, "note path must end with .md") << path;
  }
}

TEST_F(WritePathTest, AWriteKeepsThePreviousTextFirstAndReplacesTheFileWhole) {
  write("n.md", "\xEF\xBB\xBFold\r\ntext\r\n");
  scan();
  // A file swapped in for another does not take over its mode by itself, so the write has to carry
  // the bits across.
  ASSERT_EQ(::chmod((vault_ / "n.md").c_str(), 0640), 0);
  const std::string id = note_id("n.md");

  EXPECT_EQ(answer("update_note", args({{"path", "n.md"}, {"content", "new\ntext\n"}})),
            Json::parse(R"({"ok":true,"path":"n.md"})"));
  EXPECT_EQ(read("n.md"), "new\ntext\n") << "LF endings, no byte-order mark";
  struct stat info {};
  ASSERT_EQ(::stat((vault_ / "n.md").c_str(), &info), 0);
  // The mask drops the file type, which st_mode holds as well.
  EXPECT_EQ(info.st_mode & 07777, 0640u) << "permission bits kept";
  // The version holds the normalised text, without the byte-order mark and carriage returns that
  // were on disk.
  EXPECT_EQ(rows("SELECT content FROM note_history WHERE note_id = '" + id + "'"),
            (std::vector<std::vector<std::string>>{{"old\ntext\n"}}));
  for (const auto& entry : fs::directory_iterator(vault_)) {
    EXPECT_THAT(entry.path().filename().string(), ::testing::Not(::testing::EndsWith(".tmp")));
  }
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM notes_fts WHERE notes_fts MATCH 'new'"), "1") << "re-indexed";

  // The replaced text equals the latest version: no second one, however old it is.
  exec("UPDATE note_history SET saved_at = saved_at - 1000");
  // Written past the server, so the disk again holds the text already saved as the only version.
  // The next update would have to save "old\ntext\n" a second time; the count stays 1.
  write("n.md", "old\ntext\n");
  ASSERT_TRUE(call("update_note", args({{"path", "n.md"}, {"content", "third\n"}})));
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM note_history WHERE note_id = '" + id + "'"), "1");
}

TEST_F(WritePathTest, AFailedSnapshotIsLoggedAndTheWriteGoesOn) {
  write("n.md", "old\n");
  scan();
  // With only this table gone, saving the old text fails while the note itself can still be
  // written and indexed.
  exec("DROP TABLE note_history");
  std::ostringstream captured;
  auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(captured);
  // Logger name, level and message. The text expected below starts with "vantorel_mcp::server" and
  // not "capture", so the warning comes from a logger of that name that still writes to this sink.
  sink->set_pattern("%n %l %v");
  const auto previous = spdlog::default_logger();
  spdlog::set_default_logger(std::make_shared<spdlog::logger>("capture", sink));
  const auto written = call("update_note", args({{"path", "n.md"}, {"content", "new\n"}}));
  // Restored before any assertion: a failing ASSERT would return and leave later tests with a
  // logger whose stream is gone.
  spdlog::set_default_logger(previous);
  ASSERT_TRUE(written) << written.error().message;
  EXPECT_EQ(read("n.md"), "new\n");
  EXPECT_THAT(captured.str(),
              HasSubstr("vantorel_mcp::server warning mcp history snapshot failed for n.md: sqlite error"));
}

TEST_F(WritePathTest, WritingThroughALinkInsideTheVaultKeepsTheLink) {
  write("real.md", "one\n");
  fs::create_symlink("real.md", vault_ / "alias.md");
  scan();
  ASSERT_TRUE(call("update_note", args({{"path", "alias.md"}, {"content", "two\n"}})));
  // Renaming a new file onto alias.md would turn the link into a regular file and leave real.md
  // with the old text. The write must go to the target.
  EXPECT_TRUE(fs::is_symlink(vault_ / "alias.md"));
  EXPECT_EQ(read("real.md"), "two\n");
}

TEST(ReplaceFile, RefusesWhatIsNotARegularFileAndLeavesItAlone) {
  vantorel_testing::TempHome home;
  const fs::path folder = home.make_dir("f");
  EXPECT_EQ(vantorel_core::note_files::replace_file(folder, "x"), std::make_error_code(std::errc::is_a_directory));
  EXPECT_TRUE(fs::is_directory(folder));
  // Opening a pipe for writing blocks until a reader appears, so the file type has to be checked
  // before such an open.
  ASSERT_EQ(::mkfifo((folder / "pipe.md").c_str(), 0600), 0);
  // The function returns an error code, so true means that it failed.
  EXPECT_TRUE(vantorel_core::note_files::replace_file(folder / "pipe.md", "x"));
  EXPECT_TRUE(fs::is_fifo(folder / "pipe.md"));
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1) << "no temporary left";
}

TEST(RenameNoReplace, NeverReplacesAnExistingEntry) {
  vantorel_testing::TempHome home;
  const fs::path folder = home.make_dir("f");
  vantorel_testing::write_file(folder / "a.md", "a");
  vantorel_testing::write_file(folder / "b.md", "b");
  // A plain POSIX rename would silently replace b.md. Here the existing entry must make it fail.
  EXPECT_EQ(vantorel_core::note_files::rename_no_replace(folder / "a.md", folder / "b.md"),
            std::make_error_code(std::errc::file_exists));
  EXPECT_EQ(vantorel_testing::read_file(folder / "b.md"), "b");
  // False means no error: with the target name free, the move goes through.
  EXPECT_FALSE(vantorel_core::note_files::rename_no_replace(folder / "a.md", folder / "c.md"));
  EXPECT_EQ(vantorel_testing::read_file(folder / "c.md"), "a");
}

TEST_F(WritePathTest, WithoutAModelNewChunksStayPending) {
  ASSERT_TRUE(call("create_note", args({{"path", "n"}, {"content", "# Title\n\nsome words to chunk\n"}})));
  // Both counts are needed. The second alone would also pass on an empty table, which would mean
  // that the note was never split into chunks.
  EXPECT_NE(scalar("SELECT COUNT(*) FROM chunk_embeddings WHERE status = 'pending'"), "0");
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM chunk_embeddings WHERE status <> 'pending'"), "0");
}

TEST_F(WritePathTest, SyncFailsWithTheReindexPrefixWhenTheIndexLockCannotBeTaken) {
  // A folder where the lock file should be: the re-index cannot lock the index.
  auto workspace = vantorel_core::workspace::Workspace::resolve(vault_);
  ASSERT_TRUE(workspace);
  fs::create_directory(workspace->dir / "index.lock");
  // The error concerns only the re-index. A caller that gets it must not conclude that the note
  // was not written, as the last check shows.
  auto error = failure("create_note", args({{"path", "n.md"}, {"content", "x"}}));
  EXPECT_EQ(error.code, error_code::kInternalError);
  EXPECT_THAT(error.message, StartsWith("reindex: "));
  EXPECT_EQ(read("n.md"), "x") << "the write is not rolled back";
}

}  // namespace
}  // namespace vantorel_mcp::testing
