// The note parser against malformed bytes, huge lines, expansion bombs and random notes
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "vantorel_core/parser.hpp"
#include "vantorel_storage/unicode.hpp"

namespace {

namespace parser = vantorel_core::parser;
namespace unicode = vantorel_storage::unicode;

std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// What every result must satisfy, whatever the input.
void expect_sound(const parser::ParsedNote& note) {
  EXPECT_NO_THROW((void)note.frontmatter.dump());
  EXPECT_TRUE(unicode::is_valid_utf8(note.excerpt));
  EXPECT_TRUE(unicode::is_valid_utf8(note.title));
  EXPECT_LE(unicode::scalar_count(note.excerpt), 201u);
  for (const auto& heading : note.headings) EXPECT_TRUE(unicode::is_valid_utf8(heading));
  for (const auto& link : note.links) {
    EXPECT_FALSE(link.target_text.empty());
    EXPECT_EQ(unicode::trim(link.target_text), link.target_text);
  }
  for (std::size_t i = 0; i < note.tags.size(); ++i) {
    EXPECT_EQ(parser::normalize_tag(note.tags[i]), note.tags[i]);
    if (i > 0) {
      EXPECT_LT(note.tags[i - 1], note.tags[i]);
    }
  }
  for (const auto& block : note.blocks) {
    ASSERT_LE(block.byte_offset, note.body.size());
    EXPECT_TRUE(block.byte_offset == 0 || note.body[block.byte_offset - 1] == '\n');
  }
}

TEST(ParserRobustnessTest, MalformedBytesAndNuls) {
  using namespace std::string_literals;
  // Literals with "s": their length counts every byte, the NULs inside included.
  const std::string inputs[] = {
      "---\ntitle: \"a\xFF\xFE\"\nk: \0v\n---\n# H\xC3\x28 \0 x\n"s,
      "\0\0\0\0---\n\0\n---\n"s,
      "---\n\xFF\xFE\0\0\n---\n[[\xFF]] #t\xFF ^\xFF"s,
      "\xEF\xBB\xBF\xEF\xBB",
      "\xF0\x9F\x98",
      "# \0\xED\xA0\x80\n![x](\xFF.png)"s,
      "[^\n\xC3\xA9[]]",  // the CommonMark parser splits the character here
  };
  for (const std::string& input : inputs) {
    SCOPED_TRACE(testing::PrintToString(input));
    expect_sound(parser::parse(input));
  }
  const auto note = parser::parse(std::string("word\0word", 9));
  EXPECT_EQ(note.excerpt, "word\uFFFDword");
}

// Long lines of the characters each scan looks for: none of them may turn quadratic.
TEST(ParserRobustnessTest, HugeLinesFinish) {
  for (const char* piece : {"[[", "![[a", "#", "#a", " ^", "x ^a", "|", "]]", "*a **", "[a](<b",
                            ">", "- ", "`", "<a ", "&#", "[^a]", "\\"}) {
    SCOPED_TRACE(piece);
    const auto note = parser::parse(repeat(piece, 200'000 / std::string_view(piece).size()));
    expect_sound(note);
  }
  const auto note = parser::parse("---\n" + repeat("a", 1'000'000) + "\n");
  EXPECT_TRUE(note.frontmatter.is_null());
}

// A reference definition copied into every link that uses it, and table rows padded to
// a very wide header, would each need gigabytes; such notes are still read.
TEST(ParserRobustnessTest, MarkdownExpansionBombs) {
  const std::string references =
      "[a]: /" + std::string(200'000, 'x') + "\n\n" + repeat("[a] ", 100'000) + "\n\n![i][a] end";
  auto note = parser::parse(references);
  // The definition is read as text: "[a]:" and its destination are two more words.
  EXPECT_EQ(note.word_count, 100'004u);
  EXPECT_FALSE(note.cover);

  const std::string table = repeat("|a", 10'000) + "|\n" + repeat("|-", 10'000) + "|\n" + repeat("x\n", 10'000);
  note = parser::parse(table);
  expect_sound(note);

  // Ordinary use of both stays as it was.
  note = parser::parse("[a]: /img.png\n\n![pic][a] [a] [a]\n\n| h |\n|---|\n| c |");
  EXPECT_EQ(note.cover, (parser::TextRef{parser::TextRef::Kind::VaultPath, "img.png"}));
  EXPECT_EQ(note.excerpt, "pic   a   a h c");
}

TEST(ParserRobustnessTest, RandomNotes) {
  const std::string_view pieces[] = {
      "---\n", "...\n", "\n", "\r\n", " ", "\t", "a", "word ", "\xC3\xA9", "\xFF", std::string_view("\0", 1),
      "[[", "]]", "![[", "|", "#", "##", "^", "^id", "-", "*", "_", "`", "```\n", "[", "]", "(", ")",
      "!", ":", "tags: ", "title: ", "&amp;", "<b>", "> ", "1. ", "[ ] ", "~~", "\\", "\"", "'", "&x",
      "{", "}", "0x1", ".inf", "\xEF\xBB\xBF", "\u00A0", "[^1]", "[^1]: "};
  std::mt19937 random(20240501);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
  std::uniform_int_distribution<int> length(0, 80);
  for (int round = 0; round < 10'000; ++round) {
    std::string text;
    for (int n = length(random); n > 0; --n) text += pieces[pick(random)];
    SCOPED_TRACE(testing::PrintToString(text));
    expect_sound(parser::parse(text));
    if (testing::Test::HasFailure()) break;
  }
}

}  // namespace
