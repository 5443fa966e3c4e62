// Tests of the note parser's field readers: tags, string lists, timestamps, text references
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vantorel_core/parser.hpp"

namespace {

namespace parser = vantorel_core::parser;
using nlohmann::json;
using nlohmann::ordered_json;

// An empty result means "not a tag". Outer white space goes first, then every leading "#", so "
// ##a/b-c_d.e  " becomes "a/b-c_d.e". A "#" further in, as in "#a#b", or a malformed byte rejects
// the whole text rather than being cut out.
TEST(ParserFieldsTest, NormalizeTag) {
  struct Case {
    const char* raw;
    const char* tag;
  };
  const Case cases[] = {
      {"tag", "tag"},
      {"#Tag", "Tag"},
      {"  ##a/b-c_d.e  ", "a/b-c_d.e"},
      {"\u00A0#x\u3000", "x"},  // Unicode white space is trimmed
      {"2024", "2024"},         // digits alone are fine here
      {"caf\u00E9", "caf\u00E9"},
      {"\u0663\u0664", "\u0663\u0664"},
      {"a b", ""},
      {"a+b", ""},
      {"#a#b", ""},
      {"#", ""},
      {"", ""},
      {"a\xFF", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.raw);
    EXPECT_EQ(parser::normalize_tag(c.raw), c.tag);
  }
}

// Entries are trimmed, anything that is not a string or is empty is skipped, and of entries equal
// in Unicode lower case the first spelling stays, in the order written.
TEST(ParserFieldsTest, ReadStringList) {
  using List = std::vector<std::string>;
  // The reader is called with both JSON types in this test, so a bare nullptr would not say which
  // one is meant.
  EXPECT_EQ(parser::read_string_list(static_cast<const ordered_json*>(nullptr)), List{});
  const ordered_json values[] = {5, nullptr, true, ordered_json::object({{"a", "b"}}), "", "   "};
  for (const auto& value : values) EXPECT_EQ(parser::read_string_list(&value), List{}) << value.dump();

  // A single string becomes one entry and is not split at the comma, unlike a front-matter "tags"
  // string.
  const ordered_json single = "  one, two  ";
  EXPECT_EQ(parser::read_string_list(&single), List{"one, two"});
  const ordered_json mixed = {" A", "a", 5, "", "B", "\u00C9", "\u00E9", nullptr, "Stra\u00DFe", "STRASSE"};
  // Unicode lower case: É and é are the same; ß lower-cases to itself, not to "ss".
  EXPECT_EQ(parser::read_string_list(&mixed), (List{"A", "B", "\u00C9", "Stra\u00DFe", "STRASSE"}));
  const json plain = {"x", "X", "y"};
  EXPECT_EQ(parser::read_string_list(&plain), (List{"x", "y"}));
}

// Results are seconds since 1970 in UTC, and a bare date means midnight.
// "2024-01-05T10:00:00+02:00" is 08:00 UTC, so it is 1704412800 + 28800 = 1704441600.
TEST(ParserFieldsTest, ReadTimestamp) {
  struct Case {
    ordered_json value;
    std::optional<std::int64_t> seconds;
  };
  // A leap second counts as the second before it: 23:59:60 gives 1483228799, one less than the
  // following midnight. A time needs seconds and an offset, while a bare date may have a one-digit
  // month and day. Integers pass through as seconds, but fractional numbers and booleans do not.
  const Case cases[] = {
      {"2024-01-05", 1704412800},
      {"2024-01-05T10:00:00+02:00", 1704441600},
      {"2024-01-05T10:00:00Z", 1704448800},
      {"2024-01-05t10:00:00.999z", 1704448800},  // fractions are dropped
      {"2024-01-05T10:00:00-00:30", 1704450600},
      {"2016-12-31T23:59:60Z", 1483228799},        // a leap second
      {"1969-12-31", -86400},
      {"2024-02-29", 1709164800},
      {"2024-1-5", 1704412800},
      {"2024-01-05 10:00", std::nullopt},
      {"2024-01-05T10:00:00", std::nullopt},  // no offset
      {"2024-01-05T10:00Z", std::nullopt},    // no seconds
      {"2024-01-05T24:00:00Z", std::nullopt},
      {"2024-01-05T10:00:00+24:00", std::nullopt},
      {"2023-02-29", std::nullopt},
      {"2024-13-01", std::nullopt},
      {" 2024-01-05", std::nullopt},
      {"2024-01-05x", std::nullopt},
      {"24-01-05", std::nullopt},
      {"", std::nullopt},
      {1700000000, 1700000000},
      {-5, -5},
      {1.5, std::nullopt},
      {true, std::nullopt},
      {nullptr, std::nullopt},
      {ordered_json::array({1}), std::nullopt},
      {ordered_json::object({{"a", 1}}), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.dump());
    EXPECT_EQ(parser::read_timestamp(&c.value), c.seconds);
  }
  EXPECT_EQ(parser::read_timestamp(static_cast<const ordered_json*>(nullptr)), std::nullopt);
  const json plain = "2024-01-05";
  EXPECT_EQ(parser::read_timestamp(&plain), std::optional<std::int64_t>(1704412800));
  // This value does not fit a signed 64-bit integer; it must come back as absent, not wrapped to a
  // negative time.
  const json huge = std::numeric_limits<std::uint64_t>::max();
  EXPECT_EQ(parser::read_timestamp(&huge), std::nullopt);
}

// Text counts as a URL when it starts with "//" or when only letters, digits, "+", "-" or "."
// stand before its first colon, which is why "C:\pics\a.png" is one. The space in "my pic:1.png"
// and the empty prefix in ":x" rule that out. A single leading slash marks a vault path and is
// dropped from the reference.
TEST(ParserFieldsTest, ClassifyTextRef) {
  using K = parser::TextRef::Kind;
  struct Case {
    const char* text;
    K kind;
    const char* ref;
  };
  const Case cases[] = {
      {"https://x.org/a.png", K::Url, "https://x.org/a.png"},
      {"data:image/png;base64,AAAA", K::Url, "data:image/png;base64,AAAA"},
      {"C:\\pics\\a.png", K::Url, "C:\\pics\\a.png"},
      {"1a+b-c.d:rest", K::Url, "1a+b-c.d:rest"},
      {"//cdn.example/a.png", K::Url, "//cdn.example/a.png"},
      {"  https://x.org  ", K::Url, "https://x.org"},
      {"/assets/a.png", K::VaultPath, "assets/a.png"},
      {"/", K::VaultPath, ""},
      {"a.png", K::Relative, "a.png"},
      {" img/a b.png\t", K::Relative, "img/a b.png"},
      {":x", K::Relative, ":x"},
      {"my pic:1.png", K::Relative, "my pic:1.png"},
      {"/a:b", K::VaultPath, "a:b"},
      {"", K::Relative, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parser::classify_text_ref(c.text), (parser::TextRef{c.kind, c.ref}));
  }
}

}  // namespace
