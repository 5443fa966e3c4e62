// The history tools and the unified line diff behind note_diff.
#include <ctime>
#include <random>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "../src/tools/history_tools_diff.hpp"
#include "write_path_fixture.hpp"

namespace vantorel_mcp::testing {
namespace {

namespace fs = std::filesystem;
using server::unified_diff;
using ::testing::StartsWith;

// Tests the line diff on its own, then the history tools that build on it. unified_diff is
// compared with fixed texts first; after that, apply() patches the old text with diffs of random
// texts and must arrive at the new one. The tool tests write and scan a note, put versions
// straight into note_history with add_version, and then read, compare or restore them through the
// tools. Scanning has to come first, since a version is stored under the note's id from the index.
TEST(UnifiedDiff, WritesTheStandardFormat) {
  struct Case {
    std::string old_text;
    std::string new_text;
    std::string diff;
  };
  const std::vector<Case> cases = {
      {"same\n", "same\n", ""},
      {"a\nb\nc\n", "a\nB\nc\n", "--- A\n+++ B\n@@ -1,3 +1,3 @@\n a\n-b\n+B\n c\n"},
      {"", "new\n", "--- A\n+++ B\n@@ -0,0 +1 @@\n+new\n"},
      {"gone\n", "", "--- A\n+++ B\n@@ -1 +0,0 @@\n-gone\n"},
      {"a\n", "a", "--- A\n+++ B\n@@ -1 +1 @@\n-a\n+a\n\\ No newline at end of file\n"},
      {"x\ny", "x\nz", "--- A\n+++ B\n@@ -1,2 +1,2 @@\n x\n-y\n\\ No newline at end of file\n+z\n"
                       "\\ No newline at end of file\n"},
      // Three lines of context; changes seven unchanged lines apart get hunks of their own.
      {"1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n", "1\nX\n3\n4\n5\n6\n7\n8\n9\n10\nY\n12\n",
       "--- A\n+++ B\n@@ -1,5 +1,5 @@\n 1\n-2\n+X\n 3\n 4\n 5\n@@ -8,5 +8,5 @@\n 8\n 9\n 10\n-11\n+Y\n 12\n"},
      // Six apart: one hunk.
      {"1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n", "1\nX\n3\n4\n5\n6\n7\n8\nY\n10\n",
       "--- A\n+++ B\n@@ -1,10 +1,10 @@\n 1\n-2\n+X\n 3\n 4\n 5\n 6\n 7\n 8\n-9\n+Y\n 10\n"},
      {"a\nb\n", "a\nb\nc\n", "--- A\n+++ B\n@@ -1,2 +1,3 @@\n a\n b\n+c\n"},
  };
  for (const auto& [old_text, new_text, diff] : cases) {
    EXPECT_EQ(unified_diff(old_text, new_text, "A", "B"), diff) << old_text << "|" << new_text;
  }
}

// Splits after each line feed and keeps it, so joining the pieces gives the text back: "a\nb"
// becomes "a\n" and "b". An empty text has no pieces, and a final line feed adds no empty one.
std::vector<std::string> split_inclusive(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t end = text.find('\n', pos);
    const std::size_t stop = end == std::string::npos ? text.size() : end + 1;
    lines.push_back(text.substr(pos, stop - pos));
    pos = stop;
  }
  return lines;
}

// Applies a unified diff to the old text; none when a hunk does not fit it.
std::optional<std::string> apply(const std::string& old_text, const std::string& diff) {
  // Works through the hunks in order, copying the untouched old lines between them. An empty diff
  // has no hunks, so it returns the old text unchanged.
  const auto old_lines = split_inclusive(old_text);
  std::vector<std::string> lines;  // the diff's lines after the header, markers folded in
  const auto diff_lines = split_inclusive(diff);
  for (std::size_t i = 2; i < diff_lines.size(); ++i) {  // after "---" and "+++"
    const std::string& line = diff_lines[i];
    // The marker speaks about the line before it. "-y\n" followed by the marker means an old line
    // "y" without a line feed, so the line feed the diff format added is taken off again.
    if (line == "\\ No newline at end of file\n") {
      if (lines.empty() || !lines.back().ends_with('\n')) return std::nullopt;
      lines.back().pop_back();
      continue;
    }
    lines.push_back(line);
  }
  std::string out;
  // Index of the first old line not yet used. It only moves forward.
  std::size_t next_old = 0;
  for (const auto& line : lines) {
    if (line.starts_with("@@")) {
      long start = 0;
      long count = 1;
      // sscanf returns 1 when the count is left out, as in "@@ -1 +1 @@", and count then keeps its
      // default of 1. The numbers of the new side aren't read or checked.
      if (std::sscanf(line.c_str(), "@@ -%ld,%ld", &start, &count) < 1) return std::nullopt;
      const auto first = static_cast<std::size_t>(count == 0 ? start : start - 1);
      // Refuses hunks that overlap, run backwards or start past the end. A negative start turns
      // into a huge unsigned number and fails the second test.
      if (first < next_old || first > old_lines.size()) return std::nullopt;
      while (next_old < first) out += old_lines[next_old++];
      continue;
    }
    const std::string content = line.substr(1);
    if (line[0] == '+') {
      out += content;
    } else if (line[0] == ' ' || line[0] == '-') {
      // Context and removed lines must equal the old text exactly, line feed included. Without
      // this, a diff with wrong "-" lines could still produce the right result and pass.
      if (next_old >= old_lines.size() || old_lines[next_old] != content) return std::nullopt;
      ++next_old;
      if (line[0] == ' ') out += content;
    } else {
      return std::nullopt;
    }
  }
  while (next_old < old_lines.size()) out += old_lines[next_old++];
  // The lines after the last hunk have been copied by now, so the text is complete.
  return out;
}

TEST(UnifiedDiff, RandomEditsRoundTrip) {
  // The standard fixes the output of mt19937 for a given seed, and the code takes plain remainders
  // of it, so a failing round can be repeated with any standard library.
  std::mt19937 rng(7);
  // The first four entries end in a line feed and may stand anywhere; the last two don't and are
  // used at the end alone. With so few different lines, the two texts share many repeated lines,
  // which gives the diff many possible matches to choose from.
  const std::vector<std::string> alphabet = {"a\n", "b\n", "c\n", "d\n", "a", "b"};
  const auto random_text = [&] {
    std::string text;
    // Gives 0 to 29 lines, so empty texts take part too.
    const int lines = static_cast<int>(rng() % 30);
    for (int i = 0; i < lines; ++i) {
      const std::string& line = alphabet[rng() % 4];
      text += line;
    }
    if (rng() % 3 == 0) text += alphabet[4 + rng() % 2];  // no line feed at the end
    return text;
  };
  for (int round = 0; round < 500; ++round) {
    const std::string old_text = random_text();
    const std::string new_text = random_text();
    const std::string diff = unified_diff(old_text, new_text, "A", "B");
    // Equal texts, for example two empty ones, give an empty diff without the header lines that
    // the check below expects.
    if (old_text == new_text) {
      EXPECT_EQ(diff, "");
      continue;
    }
    // apply() skips the first two lines without looking at them, so the header is checked here.
    ASSERT_THAT(diff, StartsWith("--- A\n+++ B\n@@ -"));
    const auto applied = apply(old_text, diff);
    ASSERT_TRUE(applied) << "old:\n" << old_text << "\nnew:\n" << new_text << "\ndiff:\n" << diff;
    EXPECT_EQ(*applied, new_text) << "diff:\n" << diff;
  }
}

class HistoryToolsTest : public WriteToolsTest {
 protected:
  // Writes the row directly, which lets a test pick any saved_at and skips the rules the tools
  // apply when they store a version. The content is pasted between quotes, so it must not contain
  // a single quote. The id returned is the highest in the table, which is the new row as long as
  // ids grow with each insert.
  std::int64_t add_version(const std::string& note, std::int64_t saved_at, const std::string& content) {
    exec("INSERT INTO note_history (note_id, saved_at, content) VALUES ('" + note_id(note) + "', " +
         std::to_string(saved_at) + ", '" + content + "')");
    return std::stoll(scalar("SELECT MAX(id) FROM note_history"));
  }
};

TEST_F(HistoryToolsTest, HistoryListsVersionsNewestFirstWithinTheLimit) {
  write("n.md", "now\n");
  write("other.md", "o\n");
  scan();
  EXPECT_EQ(answer("note_history", args({{"path", "n.md"}})),
            Json::parse(R"({"path":"n.md","total":0,"versions":[]})"));

  // The text has 4 characters but 6 bytes in UTF-8, so the "chars" value checked below tells the
  // two ways of counting apart. Time 0 makes it the oldest version.
  const std::int64_t epoch = add_version("n.md", 0, "épée");
  const std::int64_t same_a = add_version("n.md", 1780000000, "a");
  const std::int64_t same_b = add_version("n.md", 1780000000, "bb");
  // Filler dated 1000 to 1599, between the oldest version and the two newest. Together that makes
  // 603 versions, more than the largest page.
  for (int i = 0; i < 600; ++i) add_version("n.md", 1000 + i, "v");

  Json listed = answer("note_history", args({{"path", "/n.md"}}));
  // The path is echoed as the caller wrote it, slash included, although it was resolved to n.md.
  EXPECT_EQ(listed["path"], "/n.md");
  // The total counts all stored versions; the list itself stops at 50 when no limit is given.
  EXPECT_EQ(listed["total"], 603);
  ASSERT_EQ(listed["versions"].size(), 50u);
  // Comparing the dumped text pins the order of the keys as well as their values.
  EXPECT_EQ(listed["versions"][0].dump(),
            R"({"id":)" + std::to_string(same_b) + R"(,"saved_at":"2026-05-28T20:26:40+00:00","chars":2})");
  EXPECT_EQ(listed["versions"][1]["id"], same_a) << "same second: the higher id first";

  // Limits outside the range are pulled into it, not refused: 0 becomes 1, and 1000 becomes 500.
  EXPECT_EQ(answer("note_history", args({{"path", "n.md"}, {"limit", 0}}))["versions"].size(), 1u);
  const Json all = answer("note_history", args({{"path", "n.md"}, {"limit", 1000}}));
  EXPECT_EQ(all["versions"].size(), 500u);
  // Removing the filler leaves three versions, which puts the one from time 0 at index 2.
  exec("DELETE FROM note_history WHERE saved_at BETWEEN 1000 AND 2000");
  const Json few = answer("note_history", args({{"path", "n.md"}}));
  EXPECT_EQ(few["versions"][2].dump(), R"({"id":)" + std::to_string(epoch) +
                                           R"(,"saved_at":"1970-01-01T00:00:00+00:00","chars":4})")
      << "chars counts characters";

  EXPECT_THAT(failure("note_history", args({{"path", "gone.md"}})).message, StartsWith("not found: gone.md — "));
}

TEST_F(HistoryToolsTest, VersionBelongsToItsNote) {
  write("n.md", "now\n");
  write("other.md", "o\n");
  scan();
  const std::int64_t mine = add_version("n.md", 100, "old text");
  const std::int64_t theirs = add_version("other.md", 100, "other text");
  EXPECT_EQ(text("note_version", args({{"path", "n.md"}, {"version_id", mine}})), "old text");
  // The id exists but belongs to other.md. The lookup has to match the note as well as the id, and
  // the answer is worded like the one for an id that doesn't exist at all.
  auto error = failure("note_version", args({{"path", "n.md"}, {"version_id", theirs}}));
  EXPECT_EQ(error.code, error_code::kInvalidParams);
  EXPECT_EQ(error.message, "version " + std::to_string(theirs) + " not found for this note");
}

TEST_F(HistoryToolsTest, DiffAgainstTheCurrentFileOrAnotherVersion) {
  write("n.md", "one\ntwo\nthree\n");
  scan();
  const std::int64_t v = add_version("n.md", 100, "one\n2\nthree\n");
  const std::string diff = text("note_diff", args({{"path", "n.md"}, {"from", v}}));
  // The version given as "from" is the old side. Without "to", the current file is the new side
  // and is labelled "current".
  EXPECT_EQ(diff, "--- version " + std::to_string(v) +
                      "\n+++ current\n@@ -1,3 +1,3 @@\n one\n-2\n+two\n three\n");

  // The current file is compared in its normalised form.
  write("n.md", "\xEF\xBB\xBFone\r\n2\r\nthree\r\n");
  // Without the byte order mark and the carriage returns, the file reads "one\n2\nthree\n", the
  // same as version v. An empty diff is answered with a fixed phrase instead of an empty text.
  EXPECT_EQ(text("note_diff", args({{"path", "n.md"}, {"from", v}})), "(no changes)");

  // Stored versions are compared as stored.
  const std::int64_t crlf = add_version("n.md", 200, "one\r\n2\r\nthree\r\n");
  // Here the carriage returns count, so all three lines differ even though their words are the
  // same.
  const std::string stored = text("note_diff", args({{"path", "n.md"}, {"from", v}, {"to", crlf}}));
  EXPECT_THAT(stored, StartsWith("--- version " + std::to_string(v) + "\n+++ version " + std::to_string(crlf) +
                                 "\n@@ -1,3 +1,3 @@\n-one\n-2\n-three\n+one\r\n+2\r\n+three\r\n"));
  EXPECT_EQ(text("note_diff", args({{"path", "n.md"}, {"from", v}, {"to", v}})), "(no changes)");

  EXPECT_EQ(failure("note_diff", args({{"path", "n.md"}, {"from", 999999}})).message,
            "version 999999 not found for this note");
  EXPECT_EQ(failure("note_diff", args({{"path", "n.md"}, {"from", v}, {"to", 424242}})).message,
            "version 424242 not found for this note");
}

TEST_F(HistoryToolsTest, DiffOfAMarkdownExtensionNeedsTwoVersions) {
  write("notes/a.markdown", "x\n");
  scan();
  const std::int64_t one = add_version("notes/a.markdown", 100, "x\n");
  const std::int64_t two = add_version("notes/a.markdown", 200, "y\n");
  // Comparing with the current file goes through the check for the .md ending. With both versions
  // given, the same path is accepted.
  EXPECT_EQ(failure("note_diff", args({{"path", "notes/a.markdown"}, {"from", one}})).message,
            "note path must end with .md");
  EXPECT_THAT(text("note_diff", args({{"path", "notes/a.markdown"}, {"from", one}, {"to", two}})),
              StartsWith("--- version"));
}

TEST_F(HistoryToolsTest, RestoreKeepsTheReplacedTextFirst) {
  write("n.md", "current\n");
  scan();
  const std::string id = note_id("n.md");
  // Recent enough not to be pruned when the replaced text is stored.
  const std::int64_t v = add_version("n.md", std::time(nullptr) - 1000, "restored\n");
  EXPECT_EQ(answer("restore_note", args({{"path", "n.md"}, {"version_id", v}})),
            Json::parse(R"({"ok":true,"path":"n.md","restored_from":)" + std::to_string(v) + "}"));
  EXPECT_EQ(read("n.md"), "restored\n");
  // The replaced text is stored with a later time than version v, so it's the newest row.
  EXPECT_EQ(scalar("SELECT content FROM note_history WHERE note_id = '" + id + "' ORDER BY saved_at DESC LIMIT 1"),
            "current\n");
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM notes_fts WHERE notes_fts MATCH 'restored'"), "1") << "re-indexed";

  // Right after that version the text being replaced is still kept (the 180-second rule
  // of ordinary writes would lose it), but never twice in a row.
  ASSERT_TRUE(call("restore_note", args({{"path", "n.md"}, {"version_id", v}})));
  // The three rows are v, "current\n" and the "restored\n" that this second restore replaced.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM note_history WHERE note_id = '" + id + "'"), "3");
  ASSERT_TRUE(call("restore_note", args({{"path", "n.md"}, {"version_id", v}})));
  // The text being replaced now equals the newest stored version, so no fourth row is added.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM note_history WHERE note_id = '" + id + "'"), "3");
}

TEST_F(HistoryToolsTest, RestoreRewritesAFileDeletedOutsideButNeverAnUnreadableOne) {
  write("n.md", "current\n");
  scan();
  const std::int64_t v = add_version("n.md", 100, "restored\n");
  // No scan follows, so the index still knows the note and its path resolves although the file is
  // gone.
  fs::remove(vault_ / "n.md");
  ASSERT_TRUE(call("restore_note", args({{"path", "n.md"}, {"version_id", v}})));
  EXPECT_EQ(read("n.md"), "restored\n");
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM note_history"), "1") << "no previous text to keep";

  // The length is given because the text contains a zero byte, where construction from a plain C
  // string would stop: 7 characters, 3 raw bytes and 5 more characters make 15.
  write("n.md", std::string("binary \xFF\xFE\x00 data", 15));
  // These bytes aren't valid UTF-8, so the current text can't be read and kept first. The restore
  // has to stop before it writes, and the file stays as it was, byte for byte.
  auto refused = failure("restore_note", args({{"path", "n.md"}, {"version_id", v}}));
  EXPECT_EQ(refused.code, error_code::kInternalError);
  EXPECT_THAT(refused.message, StartsWith("read n.md: "));
  EXPECT_EQ(read("n.md"), std::string("binary \xFF\xFE\x00 data", 15));
}

TEST_F(HistoryToolsTest, LockedNotesShowNoHistory) {
  write("n.md", "x\n");
  scan();
  const std::int64_t v = add_version("n.md", 100, "old\n");
  lock_note("n.md");
  // These two tools take the same arguments. note_diff names its version "from", so it's checked
  // separately below.
  for (const char* tool : {"note_version", "restore_note"}) {
    EXPECT_EQ(failure(tool, args({{"path", "n.md"}, {"version_id", v}})).message,
              "locked: 'n.md' is locked (this note is not accessible from MCP)")
        << tool;
  }
  EXPECT_THAT(failure("note_diff", args({{"path", "n.md"}, {"from", v}})).message, StartsWith("locked: 'n.md'"));
  // The refused restore_note left the file alone.
  EXPECT_EQ(read("n.md"), "x\n");
}

}  // namespace
}  // namespace vantorel_mcp::testing
