// Tests of the note parser's scans: wikilinks, embeds, inline tags and block anchors
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vantorel_core/parser.hpp"

namespace {

using vantorel_core::parser::parse;
using vantorel_core::parser::ParsedBlock;
using vantorel_core::parser::ParsedLink;

TEST(ParserScanTest, WikilinksAndEmbeds) {
  struct Case {
    const char* body;
    std::vector<ParsedLink> links;
  };
  const Case cases[] = {
      {"see [[Note|shown text]]", {{"Note", false}}},
      {"![[img.png]]", {{"img.png", true}}},
      {"[[ spaced  |x|y]]", {{"spaced", false}}},
      {"[[a\n]]", {}},  // the closing pair must be on the same line
      {"[[a]] and [[a]]", {{"a", false}}},
      {"[[a]] and ![[a]]", {{"a", false}, {"a", true}}},
      {"[[A]] [[a]]", {{"A", false}, {"a", false}}},
      {"[[ ]] [[|alias]] [[]]", {}},
      {"```\n[[in code]]\n```\n`[[span]]`", {{"in code", false}, {"span", false}}},
      {"[[a[[b]]", {{"a[[b", false}}},  // inner text runs to the first closing pair
      {"[[[x]]", {{"[x", false}}},
      {"[[x]]]", {{"x", false}}},
      {"[[x]", {}},
      {"[[x", {}},
      {"[[a]]", {{"a", false}}},
      {"!![[b]] x![[c]]", {{"b", true}, {"c", true}}},
      {"[[no close\n[[two]]", {{"two", false}}},  // a failed candidate skips nothing later
      {"[[a\n[[b]] ]]", {{"b", false}}},
      // In a table cell the label's pipe is escaped; the backslash goes with it.
      {"| [[Note\\|label]] |", {{"Note", false}}},
      {"[[ Note \\| label]]", {{"Note", false}}},
      {"[[a\\b]] [[c\\]]", {{"a\\b", false}, {"c\\", false}}},
      {"[[a\\\\|x]]", {{"a\\", false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    EXPECT_EQ(parse(c.body).links, c.links);
  }
}

TEST(ParserScanTest, InlineTags) {
  struct Case {
    const char* body;
    std::vector<std::string> tags;
  };
  const Case cases[] = {
      {"#tag", {"tag"}},
      {"a#b", {}},
      {"## Heading", {}},
      {"#x#y", {"x"}},
      {"#123 and #2024-plan", {"2024-plan"}},
      {"#Tag and #tag", {"Tag", "tag"}},
      {"#b #B #a", {"B", "a", "b"}},  // byte order
      {"#a/b. end", {"a/b."}},         // kept exactly as written
      {"##double", {"double"}},
      {"(#x) [#y]", {"x", "y"}},
      {"\u00E9#x", {}},                // a letter before the "#"
      {"\u2014#x", {"x"}},             // a dash is no tag character
      {"#\u65E5\u672C\u8A9E and #caf\u00E9!", {"caf\u00E9", "\u65E5\u672C\u8A9E"}},
      {"#\u0663\u0664", {"\u0663\u0664"}},  // digits of another script are not ASCII digits
      {"\xFF#x", {"x"}},                    // a malformed byte is no tag character
      {"```\n#in-code\n```", {"in-code"}},
      {"#", {}},
      {"#_", {"_"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    EXPECT_EQ(parse(c.body).tags, c.tags);
  }
}

TEST(ParserScanTest, FrontMatterAndInlineTagsMerge) {
  const auto note = parse("---\ntags: [Work, idea]\n---\n#work #idea");
  EXPECT_EQ(note.frontmatter_tags, (std::vector<std::string>{"Work", "idea"}));
  EXPECT_EQ(note.tags, (std::vector<std::string>{"Work", "idea", "work"}));
}

TEST(ParserScanTest, BlockAnchors) {
  struct Case {
    const char* body;
    std::vector<ParsedBlock> blocks;
  };
  const Case cases[] = {
      {"para ^abc-1", {{"abc-1", 0}}},
      {"line one\npara ^id_2", {{"id_2", 9}}},
      {"^alone", {}},
      {"   ^alone", {}},
      {"para^glued", {}},
      {"para ^a.b", {}},
      {"para ^a ^b", {{"b", 0}}},
      {"para ^a^b", {}},  // only the last caret counts
      {"a ^x\nb ^x\nc ^y", {{"x", 0}, {"y", 10}}},
      {"a ^x  \r\nb\t^y\r\n", {{"x", 0}, {"y", 8}}},
      {"a ^x\u00A0", {{"x", 0}}},  // trailing Unicode white space
      {"```\ncode ^c\n```", {{"c", 4}}},
      {"\xFF ^bad-bytes", {{"bad-bytes", 0}}},
      {"a ^", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    EXPECT_EQ(parse(c.body).blocks, c.blocks);
  }
}

TEST(ParserScanTest, AnchorOffsetsAreRelativeToTheBody) {
  const auto note = parse("\xEF\xBB\xBF---\na: 1\n---\nfirst\nsecond ^here\n");
  ASSERT_EQ(note.blocks.size(), 1u);
  EXPECT_EQ(note.blocks[0].byte_offset, 6u);
  EXPECT_EQ(note.body.substr(6, 6), "second");
}

}  // namespace
