// Tests of the note parser's Markdown walk: word count, excerpt, headings, title, cover
#include <gtest/gtest.h>

#include <string>

#include "vantorel_core/parser.hpp"

namespace {

using vantorel_core::parser::parse;
using vantorel_core::parser::TextRef;

// How the CommonMark events fall decides both counts; these cases pin it.
// Each text event is counted on its own and followed by one space in the plain text;
// adjacent text pieces (split at brackets, entities, escapes) form one event.
TEST(ParserMarkdownTest, WordCountAndExcerptFollowTheTextEvents) {
  struct Case {
    const char* body;
    std::uint32_t words;
    const char* excerpt;
  };
  const Case cases[] = {
      {"foo *bar* baz", 3, "foo  bar  baz"},
      {"foo*bar*", 2, "foo bar"},  // a word split by emphasis counts twice
      {"**bold**text", 2, "bold text"},
      {"AT&amp;T rocks", 2, "AT&T rocks"},  // entities stay inside their word
      {"a&nbsp;b", 2, "a\u00A0b"},         // no-break space separates words
      {"a [b] c", 3, "a [b] c"},           // brackets that open no link
      {"\\*not emph\\*", 2, "*not emph*"},
      {"x [[Wiki|alias]] y", 3, "x [[Wiki|alias]] y"},
      {"[link](http://x) text", 2, "link  text"},
      {"![alt text](i.png) after", 3, "alt text  after"},
      {"`code` here", 2, "code  here"},
      {"line1\nline2", 2, "line1  line2"},  // soft break
      {"hard  \nbreak", 2, "hard  break"},  // hard break
      {"~~gone~~ here", 2, "gone  here"},
      {"x <span>y</span> z", 3, "x  y  z"},  // inline HTML adds nothing
      {"- [ ] task\n- [x] done", 2, "task done"},  // task markers add nothing
      {"| a | b |\n|---|---|\n| c | d |", 4, "a b c d"},
      {"a[^1]\n\n[^1]: the note", 3, "a the note"},  // definitions come last
      {"[^unused]: never referenced\n\npara", 1, "para"},
      {"```\nfenced code\n```\nafter", 1, "after"},
      {"    indented code\n\nafter", 1, "after"},
      {"# Heading words\nbody", 1, "body"},
      {"<div>\nhtml block\n</div>", 0, ""},
      {"> quoted text", 2, "quoted text"},
      {"***", 0, ""},
      {"www.example.com/x", 1, "www.example.com/x"},  // no autolinks
      {"[ref]\n\n[ref]: /u", 1, "ref"},
      {"tab\there", 2, "tab\there"},
      {"", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    const auto note = parse(c.body);
    EXPECT_EQ(note.word_count, c.words);
    EXPECT_EQ(note.excerpt, c.excerpt);
  }
}

TEST(ParserMarkdownTest, ExcerptIsTwoHundredCharactersThenEllipsis) {
  const std::string e_acute = "\u00E9";
  std::string exactly;
  for (int i = 0; i < 200; ++i) exactly += e_acute;
  EXPECT_EQ(parse(exactly).excerpt, exactly);
  EXPECT_EQ(parse(exactly + "x").excerpt, exactly + "\u2026");
  EXPECT_EQ(parse("  padded  ").excerpt, "padded");
}

TEST(ParserMarkdownTest, WordsAreCountedPastThePlainTextLimit) {
  std::string body;
  for (int i = 0; i < 5000; ++i) body += "word\n";
  const auto note = parse(body);
  EXPECT_EQ(note.word_count, 5000u);
  EXPECT_EQ(note.excerpt.substr(0, 10), "word  word");
  EXPECT_TRUE(note.excerpt.ends_with("\u2026"));
}

TEST(ParserMarkdownTest, HeadingsAndTitle) {
  auto note = parse("# A *b* `c`\nx\n## B\n#  \n# C\nSetext\n===\n");
  EXPECT_EQ(note.headings, (std::vector<std::string>{"A b c", "B", "C", "Setext"}));
  EXPECT_EQ(note.title, "A b c");
  EXPECT_EQ(note.word_count, 1u);  // heading words are not counted

  EXPECT_EQ(parse("## Only a second level").title, "");
  EXPECT_EQ(parse("Multi\nline\n===").headings, (std::vector<std::string>{"Multi line"}));
  EXPECT_EQ(parse("---\ntitle: From YAML\n---\n# Heading").title, "From YAML");
  // An empty front-matter title still wins over the heading.
  auto empty = parse("---\ntitle: \"\"\n---\n# Heading");
  EXPECT_EQ(empty.title, "");
  EXPECT_EQ(empty.frontmatter_title, std::optional<std::string>(""));
  // A title that is not a string is not a title.
  EXPECT_EQ(parse("---\ntitle: 5\n---\n# Heading").title, "Heading");
}

TEST(ParserMarkdownTest, CoverSources) {
  struct Case {
    const char* text;
    std::optional<TextRef> cover;
  };
  using K = TextRef::Kind;
  const Case cases[] = {
      {"---\ncover: https://x.org/a.png\n---\n![i](b.png)", TextRef{K::Url, "https://x.org/a.png"}},
      // An empty front-matter cover stops the search.
      {"---\ncover: \"\"\n---\n![i](b.png)", TextRef{K::Relative, ""}},
      {"---\ncover: 5\n---\n![i](/img/b.png)", TextRef{K::VaultPath, "img/b.png"}},
      // The first image wins over an earlier embed.
      {"![[a.png]] ![x](b.png) ![y](c.png)", TextRef{K::Relative, "b.png"}},
      {"![[note]] ![[Pic.PNG]]", TextRef{K::FileName, "Pic.PNG"}},
      {"![[folder/pic.jpg]]", TextRef{K::VaultPath, "folder/pic.jpg"}},
      {"![[//abs/pic.webp]]", TextRef{K::VaultPath, "abs/pic.webp"}},
      {"![[doc.pdf]] [[link.png]]", std::nullopt},
      {"![[png]]", TextRef{K::FileName, "png"}},  // no dot: the whole target is the extension
      {"plain", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse(c.text).cover, c.cover);
  }
}

}  // namespace
