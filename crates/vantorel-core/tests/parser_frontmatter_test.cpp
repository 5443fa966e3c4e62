// Tests of the note parser's front matter: block detection, YAML typing, known keys, tags
#include <gtest/gtest.h>

#include <string>

#include "vantorel_core/parser.hpp"

namespace {

using vantorel_core::parser::parse;

// The opening line only has to begin with "---", so "----" and "--- anything" open a block. The
// closing line must be exactly "---" or "...", apart from a carriage return; "--- " with a
// trailing space does not close. The first closing line wins, and without one the whole text, less
// any byte order mark, is the body.
TEST(ParserFrontMatterTest, BlockIsFoundAndCutOff) {
  struct Case {
    const char* text;
    // Compared with the dumped value, so "null" here covers both a missing block and one that was
    // cut off but gave no value.
    const char* frontmatter;  // JSON text
    const char* body;
  };
  const Case cases[] = {
      {"\xEF\xBB\xBF---\n", "null", "---\n"},  // nothing after the first line feed
      {"---\ntitle: x\n# H", "null", "---\ntitle: x\n# H"},
      {"---\r\ntitle: T\r\ntags: a\r\n---\r\nBody\r\n", R"({"title":"T","tags":"a"})", "Body\r\n"},
      {"---\na: 1\n--- \nrest", "null", "---\na: 1\n--- \nrest"},
      {"---\n---\nbody", "null", "body"},
      {"---\na: 1\n...\nbody", R"({"a":1})", "body"},
      {"---\na: 1\n---", R"({"a":1})", ""},
      {"--- anything\na: 1\n\n\n---\nx", R"({"a":1})", "x"},
      {"\xEF\xBB\xBF\xEF\xBB\xBF---\na: 1\n---\nx", R"({"a":1})", "x"},
      {"---\na: 1\n---\nb: 2\n---\nx", R"({"a":1})", "b: 2\n---\nx"},
      {"---\na: [1\n---\nbody", "null", "body"},          // unreadable YAML is still cut off
      {"---\n# only a comment\n---\nb", "null", "b"},
      {"---\na: 1\n--- b: 2\n---\nc", "null", "c"},       // two documents
      {"---\n,\n---\nc", "null", "c"},                    // stray tokens after a document
      {"---\n\"a\",\n---\nc", "null", "c"},
      {"---\n- a\n- b\n---\n", R"(["a","b"])", ""},
      {"---\nplain words\n---\n", R"("plain words")", ""},
      {"x\n---\na: 1\n---\n", "null", "x\n---\na: 1\n---\n"},
      {"----\na: 1\n---\ny", R"({"a":1})", "y"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto note = parse(c.text);
    EXPECT_EQ(note.frontmatter.dump(), c.frontmatter);
    EXPECT_EQ(note.body, c.body);
  }
}

TEST(ParserFrontMatterTest, ScalarsFollowTheCoreSchemaAndQuotedMeansText) {
  struct Case {
    const char* yaml_value;
    const char* json;
  };
  // Plain numbers take the narrowest fitting form: signed, then unsigned 64-bit, then floating
  // point, so 99999999999999999999 becomes 1e+20. A leading zero does not mean octal ("012" is
  // 12), but "0o17" is 15. Values that are not finite have no JSON form and become null.
  const Case cases[] = {
      {"\"1\"", R"("1")"},   {"'1'", R"("1")"},         {"1", "1"},
      {"-5", "-5"},          {"+7", "7"},               {"012", "12"},
      {"0o17", "15"},        {"0x1F", "31"},            {"1.5", "1.5"},
      {"1e3", "1000.0"},     {".5", "0.5"},             {"-2.", "-2.0"},
      {"true", "true"},      {"FALSE", "false"},        {"yes", R"("yes")"},
      {"~", "null"},         {"null", "null"},          {"", "null"},
      {"\"null\"", R"("null")"},                        {"'true'", R"("true")"},
      {"2024-01-05", R"("2024-01-05")"},                {"1_000", R"("1_000")"},
      {".inf", "null"},      {"-.Inf", "null"},         {".nan", "null"},
      {"1e999", "null"},     {"0x", R"("0x")"},         {"!!str 5", R"("5")"},
      {"9223372036854775807", "9223372036854775807"},
      {"-9223372036854775808", "-9223372036854775808"},
      {"18446744073709551615", "18446744073709551615"},
      {"99999999999999999999", "1e+20"},
      {"\"caf\\u00e9\"", "\"caf\u00E9\""},
      {"\"a\xFF\"", "\"a\uFFFD\""},  // JSON text is always valid UTF-8
      {"[1, '2', x]", R"([1,"2","x"])"},
      {"{b: 1, a: 2}", R"({"b":1,"a":2})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.yaml_value);
    const auto note = parse(std::string("---\nv: ") + c.yaml_value + "\n---\n");
    // Stops here if the block was not read as a mapping, because looking up a key in any other
    // JSON value throws.
    ASSERT_TRUE(note.frontmatter.is_object());
    EXPECT_EQ(note.frontmatter["v"].dump(), c.json);
  }
}

// Comparing dumped text pins the order at both levels; a container sorted by key would put "alpha"
// first.
TEST(ParserFrontMatterTest, MappingOrderIsKept) {
  const auto note = parse("---\nzeta: 1\nalpha: 2\nmid:\n  z: 1\n  a: 2\n---\n");
  EXPECT_EQ(note.frontmatter.dump(), R"({"zeta":1,"alpha":2,"mid":{"z":1,"a":2}})");
}

// One such entry turns the whole front matter into null, not just that entry. The block is still
// cut off, so the body stays "body".
TEST(ParserFrontMatterTest, MappingsWithoutAJsonFormAreNull) {
  for (const char* yaml : {"a: 1\na: 2",           // duplicate key
                           "? [a, b]\n: 1",         // a list as key
                           "? {a: 1}\n: 1",         // a mapping as key
                           "~: 1",                  // a null key
                           "a: *unknown"}) {
    SCOPED_TRACE(yaml);
    const auto note = parse(std::string("---\n") + yaml + "\n---\nbody");
    EXPECT_TRUE(note.frontmatter.is_null());
    EXPECT_EQ(note.body, "body");
  }
  // Plain scalars such as 1 and true are allowed as keys and become their text.
  EXPECT_EQ(parse("---\n1: a\ntrue: b\n---\n").frontmatter.dump(), R"({"1":"a","true":"b"})");
}

// Key names are case-sensitive: "Tags" is not merged into "tags". The tags string is split at
// commas and white space, then sorted by bytes, which puts digits before capitals and capitals
// before small letters. Aliases keep their written order, and "foo" is dropped as a repeat of
// "Foo".
TEST(ParserFrontMatterTest, KnownKeys) {
  const auto note = parse(
      "---\n"
      "id: 01ABC\n"
      "title: My title\n"
      "cover: img/c.png\n"
      "tags: \"Work, #idea  2024\"\n"
      "aliases: [Foo, foo, \" Bar \"]\n"
      "cssclasses: wide\n"
      "created: 2024-01-05\n"
      "updated: 2024-01-05T10:00:00+02:00\n"
      "Tags: [ignored]\n"
      "---\n");
  EXPECT_EQ(note.frontmatter_id, std::optional<std::string>("01ABC"));
  EXPECT_EQ(note.frontmatter_title, std::optional<std::string>("My title"));
  EXPECT_EQ(note.frontmatter_cover, std::optional<std::string>("img/c.png"));
  EXPECT_EQ(note.frontmatter_tags, (std::vector<std::string>{"2024", "Work", "idea"}));
  EXPECT_EQ(note.aliases, (std::vector<std::string>{"Foo", "Bar"}));
  EXPECT_EQ(note.cssclasses, (std::vector<std::string>{"wide"}));
  EXPECT_EQ(note.created, std::optional<std::int64_t>(1704412800));
  EXPECT_EQ(note.updated, std::optional<std::int64_t>(1704441600));
}

// Only a plain string is split into several tags. A list item is taken whole, so "c d" inside a
// list is rejected, while "one,two three" as a string gives three tags.
TEST(ParserFrontMatterTest, TagsValues) {
  struct Case {
    const char* yaml_value;
    std::vector<std::string> tags;
  };
  const Case cases[] = {
      {"[x, 5]", {"x"}},
      {"a+b", {}},
      {"[\"#a\", \" b \", \"c d\", \"\", \"#\"]", {"a", "b"}},
      {"[b, a, b]", {"a", "b"}},
      {"\"one,two three\"", {"one", "three", "two"}},
      {"5", {}},
      {"{a: 1}", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.yaml_value);
    EXPECT_EQ(parse(std::string("---\ntags: ") + c.yaml_value + "\n---\n").frontmatter_tags, c.tags);
  }
}

// Known keys are looked up only in a top-level mapping. The "title" inside the list item is
// ignored, and the title comes from the heading instead.
TEST(ParserFrontMatterTest, KeysAreNotReadFromNonObjects) {
  const auto note = parse("---\n- title: x\n---\n# H");
  EXPECT_TRUE(note.frontmatter.is_array());
  EXPECT_FALSE(note.frontmatter_title);
  EXPECT_EQ(note.title, "H");
}

// The seconds must still fit a signed 64-bit integer after multiplying by 1000. 9223372036854775
// gives 9223372036854775000, just under the limit of 9223372036854775807; one second more exceeds
// it. The same bound holds on the negative side.
TEST(ParserFrontMatterTest, IntegerTimestampsWhoseMillisecondsOverflowAreAbsent) {
  struct Case {
    const char* yaml_value;
    std::optional<std::int64_t> seconds;
  };
  const Case cases[] = {
      {"1700000000", 1700000000},
      {"-86400", -86400},
      {"9223372036854775", 9223372036854775},
      {"9223372036854776", std::nullopt},
      {"-9223372036854775", -9223372036854775},
      {"-9223372036854776", std::nullopt},
      {"9223372036854775807", std::nullopt},
      {"18446744073709551615", std::nullopt},
      {"1.5", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.yaml_value);
    const auto note = parse(std::string("---\ncreated: ") + c.yaml_value + "\nupdated: " +
                            c.yaml_value + "\n---\n");
    EXPECT_EQ(note.created, c.seconds);
    EXPECT_EQ(note.updated, c.seconds);
  }
}

// A few lines of aliases can stand for billions of values, and nesting is recursion:
// past the caps the front matter counts as absent, and the body is still read.
TEST(ParserFrontMatterTest, AliasBombsAndDeepNestingAreAbsent) {
  // The first list holds 10 values and each of the nine levels "b" to "j" repeats the one before
  // it ten times, so expanding "j" would give 10^10 values from ten short lines.
  std::string bomb = "a: &a [x, x, x, x, x, x, x, x, x, x]\n";
  for (char level = 'b'; level <= 'j'; ++level) {
    bomb += std::string(1, level) + ": &" + level + " [";
    for (int i = 0; i < 10; ++i) bomb += std::string(i ? ", *" : "*") + static_cast<char>(level - 1);
    bomb += "]\n";
  }
  // The block also has a valid title, which must not survive: the front matter is dropped as a
  // whole, so the heading supplies the title.
  const auto bombed = parse("---\n" + bomb + "title: T\n---\n# Body title");
  EXPECT_TRUE(bombed.frontmatter.is_null());
  EXPECT_EQ(bombed.title, "Body title");

  // Few nodes but large text repeated through an alias.
  std::string repeated = "s: &s \"" + std::string(10'000, 'x') + "\"\nr: [";
  // One hundred uses of a 10,000-character string would expand to a million characters from only
  // about a hundred nodes, so counting nodes alone would not catch this.
  for (int i = 0; i < 100; ++i) repeated += i ? ", *s" : "*s";
  EXPECT_TRUE(parse("---\n" + repeated + "]\n---\n").frontmatter.is_null());
  // Moderate reuse is fine.
  EXPECT_EQ(parse("---\nd: &d {k: v}\ne: [*d, *d]\n---\n").frontmatter.dump(),
            R"({"d":{"k":"v"},"e":[{"k":"v"},{"k":"v"}]})");

  // The outer mapping is one level, hence depth - 1 brackets: nested(65) is the mapping plus 64
  // lists, the first depth refused.
  const auto nested = [](int depth) {
    return parse("---\nv: " + std::string(depth - 1, '[') + std::string(depth - 1, ']') + "\n---\n");
  };
  EXPECT_TRUE(nested(64).frontmatter.is_object());  // the mapping plus 63 lists
  EXPECT_TRUE(nested(65).frontmatter.is_null());
  EXPECT_TRUE(nested(100'000).frontmatter.is_null());

  // Each line is indented one space more than the last, so every "k" sits inside the previous one.
  // The depth limit has to hold for indentation as well as for brackets.
  std::string block_nesting;
  for (int i = 0; i < 200; ++i) block_nesting += std::string(i, ' ') + "k:\n";
  EXPECT_TRUE(parse("---\n" + block_nesting + "---\n").frontmatter.is_null());

  // An alias to the collection that holds it.
  EXPECT_TRUE(parse("---\na: &x [*x]\n---\n").frontmatter.is_null());
}

TEST(ParserFrontMatterTest, LargeMappingsStayWithinTheNodeCap) {
  std::string many;
  for (int i = 0; i < 20'000; ++i) many += "k" + std::to_string(i) + ": " + std::to_string(i) + "\n";
  const auto note = parse("---\n" + many + "---\n");
  // The checks below need a mapping: key() on an iterator of any other JSON value throws.
  ASSERT_TRUE(note.frontmatter.is_object());
  EXPECT_EQ(note.frontmatter.size(), 20'000u);
  EXPECT_EQ(note.frontmatter.begin().key(), "k0");

  // The list is flat and has no aliases, so neither depth nor expansion explains the refusal; the
  // number of values does.
  std::string too_many = "v: [";
  for (int i = 0; i < 100'001; ++i) too_many += i ? ",1" : "1";
  EXPECT_TRUE(parse("---\n" + too_many + "]\n---\n").frontmatter.is_null());
}

}  // namespace
