// Tests of cutting note bodies into embedding chunks: heading paths, size cuts, fenced blocks
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "vantorel_core/chunking.hpp"
#include "vantorel_storage/unicode.hpp"

using vantorel_core::chunking::Chunk;
using vantorel_core::chunking::chunk_note;

namespace {

// A line of `chars` characters (line feed included in the count): `glyph` repeated.
std::string prose_line(const std::string& glyph = "a", std::size_t chars = 100) {
  std::string line;
  for (std::size_t i = 0; i + 1 < chars; ++i) line += glyph;
  return line + "\n";
}

std::string repeat(const std::string& text, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += text;
  return out;
}

struct Span {
  std::uint32_t start_line;
  std::uint32_t end_line;
};

std::vector<Span> spans(const std::vector<Chunk>& chunks) {
  std::vector<Span> out;
  for (const Chunk& chunk : chunks) out.push_back({chunk.start_line, chunk.end_line});
  return out;
}

void expect_spans(const std::vector<Chunk>& chunks, const std::vector<Span>& expected) {
  const std::vector<Span> got = spans(chunks);
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].start_line, expected[i].start_line) << "chunk " << i;
    EXPECT_EQ(got[i].end_line, expected[i].end_line) << "chunk " << i;
    EXPECT_EQ(chunks[i].chunk_idx, i);
  }
}

}  // namespace

TEST(Chunking, SmallNoteWithoutHeadingsIsOneChunk) {
  const auto chunks = chunk_note("Hello world", "Plan");
  ASSERT_EQ(chunks.size(), 1u);
  const Chunk& chunk = chunks[0];
  EXPECT_EQ(chunk.content_hash, "d6c746ecde4e96477ca8d6e69b10746087739d900226e85f76cdb25135299b93");
  EXPECT_EQ(chunk.heading_path, "");
  EXPECT_EQ(chunk.text(), "Hello world");
  EXPECT_EQ(chunk.content, chunk.text());
  EXPECT_EQ(chunk.content_preview, "Hello world");
  EXPECT_EQ(chunk.chunk_idx, 0u);
  EXPECT_EQ(chunk.start_line, 1u);
  EXPECT_EQ(chunk.end_line, 1u);
  EXPECT_EQ(chunk.start_byte, 0u);
  EXPECT_EQ(chunk.end_byte, 11u);
  EXPECT_EQ(chunk.token_count, 2u);
  EXPECT_EQ(chunk.id.size(), 26u);
}

TEST(Chunking, BlankOrEmptyTitleHashesAsNone) {
  for (const char* title : {"", "  \t", "\xE2\x80\x83"}) {
    const auto chunks = chunk_note("Hello world", title);
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_EQ(chunks[0].content_hash, "bec4c1f083625ef6b7a271facceac8a7f25ff06007c30972394909024992f9ab");
  }
  // The title is trimmed before hashing.
  EXPECT_EQ(chunk_note("Hello world", "  Plan\n")[0].content_hash,
            "d6c746ecde4e96477ca8d6e69b10746087739d900226e85f76cdb25135299b93");
}

TEST(Chunking, HeadingPathsFollowTheHeadingStack) {
  const auto chunks = chunk_note("# A\nx\n## B\ny\n# C\nz", "t");
  ASSERT_EQ(chunks.size(), 3u);
  EXPECT_EQ(chunks[0].heading_path, "A");
  EXPECT_EQ(chunks[1].heading_path, "A / B");
  EXPECT_EQ(chunks[2].heading_path, "C");
  expect_spans(chunks, {{1, 2}, {3, 4}, {5, 6}});
  EXPECT_EQ(chunks[0].text(), "# A\nx");
  EXPECT_EQ(chunks[0].content, "A\n\n# A\nx");
  EXPECT_EQ(chunks[1].content, "A / B\n\n## B\ny");
  EXPECT_EQ(chunks[0].start_byte, 0u);
  EXPECT_EQ(chunks[0].end_byte, 6u);
  EXPECT_EQ(chunks[1].start_byte, 6u);
  EXPECT_EQ(chunks[1].end_byte, 13u);
  EXPECT_EQ(chunks[2].start_byte, 13u);
  EXPECT_EQ(chunks[2].end_byte, 18u);

  // A deeper heading is replaced by a shallower one below the same parent.
  const auto skipped = chunk_note("# A\n### C\n## B\nx\n", "t");
  ASSERT_EQ(skipped.size(), 3u);
  EXPECT_EQ(skipped[1].heading_path, "A / C");
  EXPECT_EQ(skipped[2].heading_path, "A / B");
}

TEST(Chunking, HeadingRecognition) {
  struct Case {
    std::string body;
    std::string heading_path;  // of the last chunk
  };
  const std::vector<Case> cases = {
      {"#  Title  \t\nx", "Title"},
      {"#\tTabbed\nx", "Tabbed"},
      {"###### Six\nx", "Six"},
      {"# CRLF\r\nx", "CRLF"},
      {"#tag\nx", ""},
      {"####### Seven\nx", ""},
      {"  # Indented\nx", ""},
      {"# \nx", ""},
      {"#\nx", ""},
      {"#\xC2\xA0Nbsp\nx", ""},
  };
  for (const auto& [body, heading_path] : cases) {
    const auto chunks = chunk_note(body, "t");
    ASSERT_FALSE(chunks.empty()) << body;
    EXPECT_EQ(chunks.back().heading_path, heading_path) << body;
    if (heading_path.empty()) {
      EXPECT_EQ(chunks.size(), 1u) << body;
    }
  }
}

TEST(Chunking, EmptySectionsGiveNoChunkAndNoIndex) {
  for (const char* body : {"", "\n", "\n\n\n", "  \n\t\r\n\xE2\x80\x83"}) {
    EXPECT_TRUE(chunk_note(body, "t").empty()) << body;
  }
  // Blank lines before the first heading close as an empty section.
  const auto chunks = chunk_note("\n \n# A\nx", "t");
  expect_spans(chunks, {{3, 4}});
  // Two headings in a row: the first holds only its own line and still counts.
  const auto pair = chunk_note("# A\n# B\ntext", "t");
  expect_spans(pair, {{1, 1}, {2, 3}});
  EXPECT_EQ(pair[0].text(), "# A");
}

TEST(Chunking, LineFeedAtTheEndStartsNoExtraLine) {
  const auto chunks = chunk_note("a\nb\n", "t");
  expect_spans(chunks, {{1, 2}});
  EXPECT_EQ(chunks[0].text(), "a\nb");
  EXPECT_EQ(chunks[0].end_byte, 4u);
}

TEST(Chunking, SizeCutsAtBlankLineOrHardLimit) {
  // A blank line before 1,200 characters does not cut; the first one after does,
  // and the blank line stays in the section it closes.
  const std::string soft = repeat(prose_line(), 5) + "\n" + repeat(prose_line(), 10) + "\n" +
                           repeat(prose_line(), 3);
  const auto soft_chunks = chunk_note(soft, "t");
  expect_spans(soft_chunks, {{1, 17}, {18, 20}});
  EXPECT_TRUE(soft_chunks[0].text().ends_with("a\n"));
  EXPECT_EQ(soft_chunks[1].start_byte, soft_chunks[0].end_byte);

  // Without blank lines the section closes after the line reaching 2,200.
  expect_spans(chunk_note(repeat(prose_line(), 30), "t"), {{1, 22}, {23, 30}});

  // Characters, not bytes, drive the limits.
  expect_spans(chunk_note(repeat(prose_line("\xC3\xA9"), 30), "t"), {{1, 22}, {23, 30}});

  // A heading right after a cut starts its section without an empty chunk.
  const auto after_cut = chunk_note(repeat(prose_line(), 22) + "# H\nx", "t");
  expect_spans(after_cut, {{1, 22}, {23, 24}});
  EXPECT_EQ(after_cut[1].heading_path, "H");

  // One oversized line is never cut inside.
  const std::string long_line(5000, 'w');
  const auto oversized = chunk_note(long_line + "\nnext", "t");
  expect_spans(oversized, {{1, 1}, {2, 2}});
  EXPECT_EQ(oversized[0].text(), long_line);
}

TEST(Chunking, FencedBlocksAreNeverCut) {
  // 5,000 characters of code stay with the text before them; the section closes
  // at the first qualifying line after the fence.
  const std::string body = "intro\n```cpp\n" + repeat(prose_line(), 50) + "```\nafter\nrest";
  expect_spans(chunk_note(body, "t"), {{1, 54}, {55, 55}});

  // A tilde fence closes with a backtick fence; headings inside are ordinary lines.
  const auto mixed = chunk_note("~~~\n# not a heading\n  ```\n# H\nx", "t");
  expect_spans(mixed, {{1, 3}, {4, 5}});
  EXPECT_EQ(mixed[0].heading_path, "");
  EXPECT_EQ(mixed[1].heading_path, "H");

  // An unclosed fence swallows the rest of the body.
  expect_spans(chunk_note("```\n# A\n" + repeat(prose_line(), 40), "t"), {{1, 42}});
}

TEST(Chunking, CarriageReturnsStayInTextAndHash) {
  const auto chunks = chunk_note("# T\r\nline one\r\nline two\r\n", "Doc");
  ASSERT_EQ(chunks.size(), 1u);
  EXPECT_EQ(chunks[0].heading_path, "T");
  EXPECT_EQ(chunks[0].text(), "# T\r\nline one\r\nline two\r");
  EXPECT_EQ(chunks[0].end_byte, 25u);
  EXPECT_EQ(chunks[0].content_hash, "5c75ce5e69d53b5b0c2112d4afd715337c284b91b3d90485176f06cce5e91ff3");
}

TEST(Chunking, PreviewIsTwoHundredCharactersOfText) {
  const std::string body = "\n  " + repeat("\xC3\xA9", 300);
  const auto chunks = chunk_note(body, "t");
  ASSERT_EQ(chunks.size(), 1u);
  EXPECT_EQ(vantorel_storage::unicode::scalar_count(chunks[0].content_preview), 200u);
  EXPECT_EQ(chunks[0].content_preview, "\n  " + repeat("\xC3\xA9", 197));
}

TEST(Chunking, TokenCountSplitsOnUnicodeWhitespace) {
  const auto chunks = chunk_note("a\xE2\x80\x83" "b  c\r\nd\t\te", "t");
  ASSERT_EQ(chunks.size(), 1u);
  EXPECT_EQ(chunks[0].token_count, 5u);
}

TEST(Chunking, SameBodyGivesSameHashesAndFreshIds) {
  const std::string body = "# A\nx\n## B\ny";
  const auto first = chunk_note(body, "t");
  const auto second = chunk_note(body, "t");
  ASSERT_EQ(first.size(), second.size());
  for (std::size_t i = 0; i < first.size(); ++i) {
    EXPECT_EQ(first[i].content_hash, second[i].content_hash);
    EXPECT_NE(first[i].id, second[i].id);
  }
  // The title is part of the hash.
  EXPECT_NE(chunk_note(body, "u")[0].content_hash, first[0].content_hash);
}

namespace {

// Words separated by runs of White_Space, one character at a time.
std::size_t reference_word_count(std::string_view text) {
  namespace unicode = vantorel_storage::unicode;
  std::size_t words = 0;
  bool in_word = false;
  for (std::size_t pos = 0; pos < text.size();) {
    const bool space = unicode::is_white_space(unicode::decode_at(text, pos));
    if (!space && !in_word) ++words;
    in_word = !space;
  }
  return words;
}

}  // namespace

// The token count reads eight ASCII bytes at a time: random texts of spaces, the ASCII
// controls on both sides of the white-space range, letters and multi-byte characters
// (spaces among them) at every alignment must count as the plain definition does.
TEST(Chunking, TokenCountEqualsTheWordsOfTheText) {
  const std::vector<std::string> pieces = {" ",  "\t",  "\v",       "\f",       "\r",       "\x08", "\x0E", "\x1F",
                                           "!",  "a",   "Z",        "~",        "\x7F",     "\xC3\xA9" /* é */,
                                           "\xC2\xA0" /* no-break space */, "\xE3\x80\x80" /* ideographic space */};
  std::mt19937 random(7);
  std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
  std::uniform_int_distribution<int> length(1, 60);
  for (int round = 0; round < 2000; ++round) {
    std::string text = "x";  // a chunk never starts with blank text
    for (int n = length(random); n > 0; --n) text += pieces[pick(random)];
    for (const Chunk& chunk : chunk_note(text, "t")) {
      EXPECT_EQ(chunk.token_count, reference_word_count(chunk.text())) << '"' << chunk.text() << '"';
    }
  }
}
