// A realistic note through the whole note parser
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "vantorel_core/parser.hpp"

namespace {

using vantorel_core::parser::ParsedBlock;
using vantorel_core::parser::ParsedLink;
using vantorel_core::parser::TextRef;

// Binary mode keeps line endings as stored, so byte offsets match the file. A file that cannot be
// opened gives an empty string, not an error, so callers have to check for that.
std::string read_fixture(const char* name) {
  std::ifstream in(std::string(VANTOREL_TEST_DATA_DIR) + "/parser/" + name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(ParserNoteTest, RealisticNote) {
  const std::string text = read_fixture("sample_note.md");
  ASSERT_FALSE(text.empty());
  const auto note = vantorel_core::parser::parse(text);

  // The JSON keeps values as written, including the "#" in "#review" and the repeated alias.
  // Trimming and removal of repeats show only in the separate fields checked below.
  EXPECT_EQ(note.frontmatter.dump(),
            R"({"id":"01HZX3K9Q2M4N5P6R7S8T9V0WX","tags":["project/alpha","#review"],)"
            R"("aliases":["Alpha plan","alpha PLAN","Plan A"],"created":"2024-03-01",)"
            R"("updated":"2024-03-02T09:30:00+01:00","status":"draft"})");
  EXPECT_EQ(note.frontmatter_id, std::optional<std::string>("01HZX3K9Q2M4N5P6R7S8T9V0WX"));
  EXPECT_FALSE(note.frontmatter_title);
  EXPECT_EQ(note.frontmatter_tags, (std::vector<std::string>{"project/alpha", "review"}));
  EXPECT_EQ(note.aliases, (std::vector<std::string>{"Alpha plan", "Plan A"}));
  EXPECT_TRUE(note.cssclasses.empty());
  EXPECT_EQ(note.created, std::optional<std::int64_t>(1709251200));
  // 09:30 at +01:00 is 08:30 UTC on the next day: 1709251200 + 86400 + 30600 = 1709368200.
  EXPECT_EQ(note.updated, std::optional<std::int64_t>(1709368200));

  EXPECT_TRUE(note.body.starts_with("# Alpha project plan\n"));
  EXPECT_EQ(note.title, "Alpha project plan");
  EXPECT_EQ(note.headings, (std::vector<std::string>{"Alpha project plan", "Tasks"}));
  // Links come in order of appearance with the label removed: "[[Project Alpha|the project]]"
  // gives "Project Alpha". The flag is true for an embed.
  EXPECT_EQ(note.links, (std::vector<ParsedLink>{{"Project Alpha", false},
                                                 {"People/Ann", false},
                                                 {"diagrams/overview.png", true},
                                                 {"Ann", false},
                                                 {"Code Link", false}}));
  // Front-matter and inline tags merged and sorted. The "#2024" visible in the excerpt is missing
  // because an inline tag of ASCII digits alone is not accepted.
  EXPECT_EQ(note.tags,
            (std::vector<std::string>{"code", "planning", "project/alpha", "review"}));
  // Every text event is followed by a space, which explains the double spaces around emphasis and
  // line breaks. Heading text is left out.
  EXPECT_EQ(note.excerpt,
            "Kick-off notes for [[Project Alpha|the project]] with [[People/Ann]]. #planning "
            "#2024  Budget is  tight  but  not  fine. ^kickoff ![[diagrams/overview.png]] "
            "Draft the scope ^scope Book the room Review\u2026");
  // Counted over the whole body, not just the excerpt, which shows 26 words. Wikilinks count as
  // raw text, so "[[Project Alpha|the project]]" is three words.
  EXPECT_EQ(note.word_count, 42u);
  // With no cover in the front matter, the embedded picture is used; the slash in its target makes
  // it a vault path.
  EXPECT_EQ(note.cover, (TextRef{TextRef::Kind::VaultPath, "diagrams/overview.png"}));
  ASSERT_EQ(note.blocks.size(), 2u);
  EXPECT_EQ(note.blocks[0].block_id, "kickoff");
  // The offset counts bytes from the start of the body, after the front matter is cut, and marks
  // the start of the anchor's line, not the caret.
  EXPECT_TRUE(note.body.substr(note.blocks[0].byte_offset).starts_with("Budget is"));
  EXPECT_EQ(note.blocks[1].block_id, "scope");
  EXPECT_TRUE(note.body.substr(note.blocks[1].byte_offset).starts_with("- [ ] Draft"));
}

}  // namespace

namespace {

// The indexer hands the file's text over to become the body: the note must come out as
// when the text is only read.
TEST(ParserNoteTest, TakingTheTextParsesTheSame) {
  // The texts differ in what is cut from the front: a byte order mark and a block, a block that
  // leaves an empty body, or nothing, as when the block is never closed.
  const std::string cases[] = {
      read_fixture("sample_note.md"),
      "\xEF\xBB\xBF---\ntitle: T\n---\nbody [[Link]] #tag\n",
      "---\ntitle: closed at the end\n---",
      "---\nnot closed\nbody",
      "# Plain\n\ntext ^block\n",
      "",
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text.substr(0, 40));
    const auto read = vantorel_core::parser::parse(text);
    const auto taken = vantorel_core::parser::parse_taking(text);
    EXPECT_EQ(taken.body, read.body);
    EXPECT_EQ(taken.frontmatter, read.frontmatter);
    EXPECT_EQ(taken.title, read.title);
    EXPECT_EQ(taken.links, read.links);
    EXPECT_EQ(taken.tags, read.tags);
    EXPECT_EQ(taken.blocks, read.blocks);
    EXPECT_EQ(taken.excerpt, read.excerpt);
    EXPECT_EQ(taken.word_count, read.word_count);
  }
}

}  // namespace
