// Tests of reading a big note body in slices: the walk must come out exactly as when
// the body is read whole, whatever the slice size and wherever a cut could fall.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "parser_internal.hpp"

namespace {

using vantorel_core::parser::detail::MarkdownSummary;
using vantorel_core::parser::detail::walk_markdown;

// Walks the same note bodies once whole and again in small slices, and requires the two
// MarkdownSummary results to agree in word count, plain text, headings, first H1 and first image.
// The whole walk, asked for with SIZE_MAX as slice size, is the reference, so the tests prove
// agreement and not that either result is right. The fixed cases go through expect_same_in_slices,
// while the random test runs its own loop over other sizes. The checks do not abort, and the
// traces print the body that failed.
constexpr std::size_t kWhole = SIZE_MAX;

void expect_same(const MarkdownSummary& sliced, const MarkdownSummary& whole) {
  EXPECT_EQ(sliced.word_count, whole.word_count);
  EXPECT_EQ(sliced.plain_text, whole.plain_text);
  EXPECT_EQ(sliced.headings, whole.headings);
  EXPECT_EQ(sliced.first_h1, whole.first_h1);
  EXPECT_EQ(sliced.first_image, whole.first_image);
}

void expect_same_in_slices(const std::string& body) {
  const MarkdownSummary whole = walk_markdown(body, kWhole);
  // Size 1 asks for a cut at the earliest point the walker will accept, while 40 leaves several of
  // the short cases with only one or two slices.
  for (const std::size_t slice : {1, 2, 5, 13, 40}) {
    SCOPED_TRACE("slice bytes " + std::to_string(slice));
    expect_same(walk_markdown(body, slice), whole);
  }
}

// Each case puts a construct that reaches over a line end or a blank line where a
// one-byte slice would be cut if the cut rules missed it.
TEST(ParserSlicesTest, SlicedWalkEqualsWholeWalk) {
  // Each case becomes a std::string from a plain pointer, so a case must not contain a NUL byte.
  // Text right after a hex escape must not begin with a hex digit, or the escape would take it in:
  // "second" and "third" are fine, "first" would not be.
  const char* cases[] = {
      "plain words here\nmore plain words\nand a third line\n\nSecond paragraph\nwith two lines\n",
      "# Title\n\nalpha beta\ngamma delta\nepsilon zeta\n\n## Section\n\ntext under it\n",
      "first line\nsecond line\nthird line\n===\n\nafter the heading\n",
      "first line\nsecond line\n---\n\nafter\n",
      "words before\nmore words\n| x | y |\n| - | - |\n| 1 | 2 |\ncontinued row\n\nafter the table\n",
      "start *emph\nacross lines* end\nmore text\nlast line\n",
      "a `code\nspan` b\nc d\ne f\n",
      "[link\ntext](http://x) after\nmore words\nlast\n",
      "~~gone\nacross~~ lines\nnext line\n",
      "line one  \nline two\nline three\\\nline four\nline five\n",
      "tab end\t\nnext line\nthird line\n",
      "- item\nlazy one\nlazy two\n\n- second\n\nafter the list\n",
      "> quote\nlazy line\nlazy again\n> more quote\n\nnext paragraph\n",
      "intro\n\n```\ncode\n\nText inside the fence\n\nmore\n```\n\nAfter the fence\nstill after\n",
      "intro\n\n```\nnever closed\n\nText\n\nmore words\n",
      "<pre>\nx\n\nText inside pre\n</pre>\n\nafter pre\n",
      "<!--\n\nhidden words\n\n-->\n\nshown words\n",
      "<div>\n\ninside *md* text\n\n</div>\n\nafter div\n",
      "Text\n<div>\nblock\n\nAfter\n",
      "- a\n\n      indented code\n\nb c\n",
      "text\n\n![alt text](img.png)\n\nmore text\n",
      "first\n\n\xEF\xBB\xBFsecond line\nthird\n",
      "first\nsecond\n\xEF\xBB\xBFthird line\nfourth\n",
      "one\r\ntwo\r\n\r\nthree\r\nfour\r\n",
      "one\rtwo\nthree\n\nfour\rfive\n",
      "a[^1]\nmore\n\n[^1]: the note\n\nb c\n",
      "[ref]\ntext\n\n[ref]: /u\n\nmore\n",
      "para\n2. not a list\n3. nor this\n\n1. list\n\n3. more\n",
      "- [ ] task one\n\n- [x] task two\n\ntext after\n",
      "Über line\nÄnother line\nÖ third\n\nend\n",
      "  indented start\nnext line\n    deep line\nlast\n",
      "Setext\nheading\nthat is long\n---\nand text\n",
      "para\n\n    code block\n\n    more code\n\nafter code\n",
      "words &amp; entities\nmore &copy; here\nend\n",
      "x\n\n> quote\n\n> another\n\ny\n",
      "1. one\n2. two\n\n   continued\n\nthree\n",
      "Heading\n=======\nbody text\nmore body\n",
      "word\n\n\n\nafter blanks\n\n",
      "no trailing line feed\nsecond",
  };
  for (const char* body : cases) {
    SCOPED_TRACE(body);
    expect_same_in_slices(body);
  }
}

// Notes put together from lines of many kinds, in random order, read in slices of
// every small size.
TEST(ParserSlicesTest, RandomNotesWalkTheSameInSlices) {
  // Three of the 42 entries are empty, so about one line in fourteen is blank and the notes break
  // into blocks. Openers and closers are separate entries, so a fence, comment or emphasis may
  // stay open to the end or close many lines later.
  const std::vector<std::string> lines = {
      "", "", "", "plain words in a line", "Another plain line", "more words here", "ünïcode words",
      "# Heading", "## Sub heading", "===", "---", "***", "- item", "- [ ] task", "1. first", "2. second",
      "> quoted", "```", "~~~", "    indented", "<div>", "</div>", "<pre>", "</pre>", "<!--", "-->",
      "| a | b |", "| - | - |", "*emph", "start*", "`code", "span`", "[link", "text](u)", "![img](i.png)",
      "trailing  ", "backslash\\", "tab\t", "words &amp; more", "~~strike", "out~~", "  two spaces",
  };
  // The seed is fixed and the numbers are reduced with a plain modulo, so the same 400 notes come
  // up in every run. Adding or reordering entries in lines changes them all.
  std::mt19937 random(7);
  for (int round = 0; round < 400; ++round) {
    std::string body;
    // Gives 5 to 44 lines.
    const int count = 5 + static_cast<int>(random() % 40);
    for (int i = 0; i < count; ++i) {
      body += lines[random() % lines.size()];
      body += '\n';
    }
    SCOPED_TRACE(body);
    const MarkdownSummary whole = walk_markdown(body, kWhole);
    // The slice size doubles from 1 to 64, which makes seven walks for each note.
    for (std::size_t slice = 1; slice <= 64; slice *= 2) expect_same(walk_markdown(body, slice), whole);
    // Stops at the first note that differs, after its slice sizes have all been tried, so the
    // output holds one body and not hundreds.
    if (HasFailure()) break;
  }
}

}  // namespace
