// read_note: locks, sections by heading, cutting by characters, metadata of indexed
// notes, and the optional related notes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "read_tools_fixture.hpp"
#include "vantorel_core/embed_index.hpp"
#include "vantorel_core/lock.hpp"

namespace vantorel_mcp::server {
namespace {

using testing::VaultToolsTest;

// Calls read_note through the server on a scanned vault and checks the body and metadata it
// returns, or the exact error. The vault is written and scanned before the call, because locks,
// metadata and backlinks come from the index while a file that was not scanned can still be read.
// The related-notes tests replace the embeddings with small hand-made vectors, so the ranking is
// known in advance and no model is needed.
class ReadNoteTest : public VaultToolsTest {
 protected:
  std::string body_of(const Json& arguments) { return call("read_note", arguments)["body"]; }
};

TEST_F(ReadNoteTest, LockedNotesAreRefusedHoweverThePathIsWritten) {
  write("a/b/c.md", "# A\nx\n");
  write("vault/inner/d.md", "# A\nx\n");
  write("free.md", "x\n");
  scan();
  // Locking a note needs its id, which exists only after the scan.
  ASSERT_TRUE(vantorel_core::lock::set_note_locked(pool(), id_of("a/b/c.md"), true));
  ASSERT_TRUE(vantorel_core::lock::set_folder_locked(pool(), "vault", true));

  struct Case {
    Json arguments;
    const char* message;
  };
  // The lock is found on the cleaned path, but the message repeats the path as written. Asking for
  // a single heading does not get round the lock, and a folder lock reaches notes in its
  // subfolders.
  const Case cases[] = {
      {{{"path", "a/b/c.md"}}, "locked: 'a/b/c.md' is locked (this note is not accessible from MCP)"},
      {{{"path", "/a//b/./c.md"}}, "locked: '/a//b/./c.md' is locked (this note is not accessible from MCP)"},
      {{{"path", "a/b/c.md"}, {"heading", "A"}}, "locked: 'a/b/c.md' is locked (this note is not accessible from MCP)"},
      {{{"path", "vault/inner/d.md"}},
       "locked: 'vault/inner/d.md' is under a locked folder (this note is not accessible from MCP)"},
      {{{"path", "missing.md"}},
       "not found: missing.md \xE2\x80\x94 use search_notes or list_notes to locate the note"},
  };
  for (const auto& c : cases) {
    const McpError error = call_error("read_note", c.arguments);
    EXPECT_EQ(error.code, -32602) << c.arguments;
    EXPECT_EQ(error.message, c.message);
  }
  EXPECT_EQ(body_of({{"path", " /free.md"}}), "x\n");
}

TEST_F(ReadNoteTest, SectionsEndAtTheNextHeadingOfTheSameOrHigherLevel) {
  // A has level 1, so its section includes the level 2 heading B and stops at C, which has the
  // same level.
  write("n.md", "# A\nx\n## B\ny\n# C\nz");
  // The byte order mark must not hide the first heading, and the section comes back with plain
  // line feeds.
  write("crlf.md", "\xEF\xBB\xBF# A\r\nx\r\n## B\r\ny\r\n");
  // Any fence line closes an open block, whatever its marker.
  write("fenced.md", "# Top\ntext\n```md\n# Not a heading\n  ~~~\nafter\n# Next\nend\n");
  // None of these lines is a heading: no space after '#', seven marks, and leading spaces.
  write("plain.md", "no headings here\n#tag line\n####### seven\n  # indented\n");
  scan();

  struct Case {
    const char* path;
    const char* heading;
    const char* section;
  };
  const Case cases[] = {
      {"n.md", "A", "# A\nx\n## B\ny"},
      {"n.md", "B", "## B\ny"},
      {"n.md", "  B\t", "## B\ny"},
      {"n.md", "C", "# C\nz"},
      {"crlf.md", "A", "# A\nx\n## B\ny"},
      {"fenced.md", "Top", "# Top\ntext\n```md\n# Not a heading\n  ~~~\nafter"},
  };
  for (const auto& c : cases) EXPECT_EQ(body_of({{"path", c.path}, {"heading", c.heading}}), c.section) << c.heading;
  // No heading, or only white space: the whole body.
  EXPECT_EQ(body_of({{"path", "n.md"}, {"heading", "  "}}), "# A\nx\n## B\ny\n# C\nz");

  struct Missing {
    const char* path;
    const char* heading;
    const char* message;
  };
  // Headings match by exact case, so "b" does not find "B". The message lists the headings that
  // exist, and the list is empty for plain.md.
  const Missing missing[] = {
      {"n.md", "b", "heading not found: \"b\" in n.md. Available headings: \"A\", \"B\", \"C\""},
      {"fenced.md", "Not a heading", "heading not found: \"Not a heading\" in fenced.md. Available headings: \"Top\", \"Next\""},
      {"plain.md", "tag line", "heading not found: \"tag line\" in plain.md. Available headings: "},
  };
  for (const auto& m : missing) {
    const McpError error = call_error("read_note", {{"path", m.path}, {"heading", m.heading}});
    EXPECT_EQ(error.code, -32602);
    EXPECT_EQ(error.message, m.message);
  }
}

TEST_F(ReadNoteTest, MaxCharsCountsCharactersAndTotalCoversTheWholeBody) {
  // Seven characters of three bytes each, so a limit of 3 must keep 9 bytes; a cut by bytes would
  // split or lose characters.
  const std::string seven = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE3\x83\xA1\xE3\x83\xA2\xE5\xB8\xB3";
  write("jp.md", seven);
  write("h.md", "# A\nabcdef\n# B\nxyz\n");
  scan();

  Json answer = call("read_note", {{"path", "jp.md"}, {"max_chars", 3}});
  EXPECT_EQ(answer["body"], seven.substr(0, 9));
  EXPECT_EQ(answer["truncated"], true);
  EXPECT_EQ(answer["total_chars"], 7);
  // A limit equal to the length cuts nothing, and the key is then absent, not false.
  for (const int max : {7, 8}) {
    answer = call("read_note", {{"path", "jp.md"}, {"max_chars", max}});
    EXPECT_EQ(answer["body"], seven);
    EXPECT_FALSE(answer.contains("truncated"));
  }
  // Zero is a real limit, not a way of saying "no limit".
  answer = call("read_note", {{"path", "jp.md"}, {"max_chars", 0}});
  EXPECT_EQ(answer["body"], "");
  EXPECT_EQ(answer["truncated"], true);

  answer = call("read_note", {{"path", "h.md"}, {"heading", "A"}, {"max_chars", 5}});
  // The line break counts as a character: '#', space, 'A', break, 'a' make five. The total is
  // still that of the whole note, 4 + 7 + 4 + 4 = 19, not of the section.
  EXPECT_EQ(answer["body"], "# A\na");
  EXPECT_EQ(answer["total_chars"], 19);
}

TEST_F(ReadNoteTest, IndexedNotesCarryTheirMetadata) {
  write("dir/note.md", "---\ntags: [b, a]\n---\nhello there\n");
  write("other.md", "[[note]]\n");
  scan();
  // Written after the scan, so it has no metadata and its answer below has just three fields.
  write("new.md", "not indexed yet\n");

  const Json indexed = call("read_note", {{"path", "/dir//note.md"}});
  std::vector<std::string> keys;
  for (const auto& item : indexed.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"path", "body", "total_chars", "title", "tags", "created_at", "updated_at",
                                            "word_count", "backlink_count", "starred"}));
  // A successful answer gives the cleaned path, unlike the lock errors, which repeat the request.
  EXPECT_EQ(indexed["path"], "dir/note.md");
  EXPECT_EQ(indexed["title"], "note");
  EXPECT_EQ(indexed["tags"], Json::array({"a", "b"}));
  // The link [[note]] has no folder, yet it is resolved to dir/note.md by name.
  EXPECT_EQ(indexed["backlink_count"], 1);
  EXPECT_EQ(indexed["starred"], false);
  EXPECT_TRUE(indexed["updated_at"].get<std::string>().ends_with("Z"));

  EXPECT_EQ(to_wire(call("read_note", {{"path", "new.md"}})),
            R"({"path":"new.md","body":"not indexed yet\n","total_chars":16})");
  // Only ".md" paths are read.
  EXPECT_EQ(call_error("read_note", {{"path", "new.markdown"}}).message, "note path must end with .md");
}

// Related notes from injected 4-dimensional vectors: one chunk per note, so each
// note's centroid is its chunk's vector.
class RelatedNotesTest : public VaultToolsTest {
 protected:
  void SetUp() override {
    VaultToolsTest::SetUp();
    write("target.md", "target text\n");
    // The texts must differ, because vectors are stored by content hash and equal texts would
    // share one.
    for (int i = 0; i < 25; ++i) write("near" + std::to_string(100 + i) + ".md", "near " + std::to_string(i) + "\n");
    write("far.md", "far away\n");
    scan();
    set_note_vector("target.md", {1, 0, 0, 0});
    for (int i = 0; i < 25; ++i) {
      // Closer to the target the lower the number.
      const float off = 0.01f * static_cast<float>(i + 1);
      // The angle to the target grows with the number: near100 has offset 0.01, and near124 has
      // 0.25, a cosine of about 0.97. far.md is at a right angle, with cosine 0.
      set_note_vector("near" + std::to_string(100 + i) + ".md", {1, off, 0, 0});
    }
    set_note_vector("far.md", {0, 0, 1, 0});
  }
};

TEST_F(RelatedNotesTest, ReadNoteAttachesRelatedNotesWithinItsLimits) {
  struct Case {
    Json arguments;
    std::size_t count;
  };
  // The default is 5, and the limit is held between 1 and 20: 0 is raised to 1 and 50 is cut to
  // 20. With 25 near notes, the limit and not the supply decides the count.
  const Case cases[] = {
      {{{"path", "target.md"}, {"include_related", true}}, 5},
      {{{"path", "target.md"}, {"include_related", true}, {"related_limit", 0}}, 1},
      {{{"path", "target.md"}, {"include_related", true}, {"related_limit", 50}}, 20},
  };
  for (const auto& c : cases) {
    const Json answer = call("read_note", c.arguments);
    ASSERT_EQ(answer["related"].size(), c.count) << c.arguments;
    EXPECT_EQ(answer["related"][0]["path"], "near100.md");
    EXPECT_TRUE(answer["related"][0].contains("similarity"));
  }
  EXPECT_FALSE(call("read_note", {{"path", "target.md"}})
                   .contains("related"));

  // A failing related search leaves the list empty; the read still succeeds.
  exec("DROP TABLE chunk_embeddings");
  const Json answer = call("read_note", {{"path", "target.md"}, {"include_related", true}});
  EXPECT_EQ(answer["related"], Json::array());
  EXPECT_EQ(answer["body"], "target text\n");
}

}  // namespace
}  // namespace vantorel_mcp::server
