// Tests of the Unicode counting helpers against a decoding walk
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "vantorel_storage/unicode.hpp"

namespace unicode = vantorel_storage::unicode;

// The counts read ASCII bytes without the decoder: they must agree with a walk that
// decodes every character, on ASCII, on other scripts and on malformed bytes.
TEST(UnicodeCounts, WordsAndScalarsAgreeWithADecodingWalk) {
  struct Case {
    std::string text;
    std::size_t words;
    std::size_t scalars;
  };
  const std::vector<Case> cases = {
      {"", 0, 0},
      {"one", 1, 3},
      {"  two\twords\n", 2, 12},
      {"a\vb\fc\rd", 4, 7},
      {std::string("a\x1C") + "b", 1, 3},               // U+001C is not White_Space
      {"caf\xC3\xA9 au\xC2\xA0lait", 3, 12},            // U+00A0 no-break space separates
      {"\xE6\x9D\xB1\xE4\xBA\xAC\xE3\x80\x80x", 2, 4},  // ideographic space U+3000
      {"a\xFF\xFE b", 2, 5},                            // each malformed byte is one U+FFFD
      {"\xE2\x82", 1, 2},                               // truncated sequence
  };
  for (const auto& c : cases) {
    EXPECT_EQ(unicode::word_count(c.text), c.words) << c.text;
    EXPECT_EQ(unicode::scalar_count(c.text), c.scalars) << c.text;
    std::size_t decoded = 0;
    for (std::size_t pos = 0; pos < c.text.size(); ++decoded) unicode::decode_at(c.text, pos);
    EXPECT_EQ(decoded, c.scalars) << c.text;
  }
}

TEST(UnicodeAsciiLower, ChangesOnlyAsciiCapitals) {
  EXPECT_EQ(unicode::ascii_lower("Mod+SHIFT-Z09_"), "mod+shift-z09_");
  EXPECT_EQ(unicode::ascii_lower("\xC3\x84Ss\xC3\x89"), "\xC3\x84ss\xC3\x89");  // Ä and É stay
  EXPECT_EQ(unicode::ascii_lower(""), "");
}
