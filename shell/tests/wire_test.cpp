// Tests of the page's wire format: numbers, strings, records and decoding
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include <nlohmann/json.hpp>

#include "vantorel_lib/ipc_records.hpp"
#include "vantorel_lib/wire.hpp"

namespace {

using namespace vantorel_lib;
using wire::to_json;

// Holds the page's JSON writer to exact output text and its decoder to exact results and error
// messages. Written text is also parsed or checked with nlohmann::json in several tests, so that a
// wrong expected string cannot hide invalid JSON. The ASCII form takes two steps: measuring the
// text gives its sizes, or nothing for bad UTF-8, and enclosing then rewrites the same text in
// place using that measurement. Decoders return an optional error, so a false result means success
// and the value is in the output argument. The last test joins both halves by writing a record,
// decoding it and writing it again.
TEST(WireWriterTest, FloatsAreShortestRoundTripsAndNonFiniteIsNull) {
  const float third = 2.0f / 61.0f;
  EXPECT_EQ(to_json(third), "0.032786883");
  // Eight significant digits are enough to get the same float back; the text of the value widened
  // to double would be longer.
  EXPECT_EQ(std::strtof(to_json(third).c_str(), nullptr), third);
  EXPECT_EQ(to_json(0.1), "0.1");
  // Whole doubles carry neither an exponent nor a trailing ".0", which keeps millisecond
  // timestamps readable as integers.
  EXPECT_EQ(to_json(1700000000123.0), "1700000000123");
  // JSON has no spelling for NaN or infinity.
  EXPECT_EQ(to_json(std::numeric_limits<float>::quiet_NaN()), "null");
  EXPECT_EQ(to_json(-std::numeric_limits<double>::infinity()), "null");
}

TEST(WireWriterTest, StringsAreEscapedAndRepairedToValidUtf8) {
  struct Case {
    std::string in;
    std::string out;
  };
  // The literal "a\xff" "b" is split because a hex escape would otherwise take the b as a further
  // digit. E6 97 is the start of one three-byte character and becomes one U+FFFD, while ED A0 80
  // encodes a surrogate, so each of its three bytes is replaced separately.
  const Case cases[] = {
      {"plain", "\"plain\""},
      {"q\"b\\\n\t\x01", R"("q\"b\\\n\t\u0001")"},
      {"日本語", "\"日本語\""},
      {"a\xff" "b", "\"a\xEF\xBF\xBD" "b\""},
      {"\xE6\x97", "\"\xEF\xBF\xBD\""},        // truncated sequence: one replacement
      {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // surrogate
  };
  for (const auto& c : cases) {
    const std::string written = to_json(c.in);
    EXPECT_EQ(written, c.out) << c.in;
    EXPECT_TRUE(nlohmann::json::accept(written)) << c.in;
  }
}

TEST(WireWriterTest, AsciiFormEscapesEveryOtherCharacterToTheSameValue) {
  struct Case {
    std::string json;
    std::string ascii;
    // Counts the original JSON text, not the escaped one, with quotes and backslashes included:
    // the tree, "!" and two quotes give 2 + 1 + 2 = 5.
    std::size_t utf16_units;
  };
  const Case cases[] = {
      {R"({"a":"plain \"q\" \\"})", R"({"a":"plain \"q\" \\"})", 22},
      {"\"caf\xC3\xA9\"", R"("caf\u00e9")", 6},                        // two bytes
      {"[\"words\xE2\x80\xA6\",1]", R"(["words\u2026",1])", 12},        // three bytes
      {"\"\xF0\x9F\x8C\xB2!\"", R"("\ud83c\udf32!")", 5},              // four bytes: a surrogate pair
      {"\"\xEF\xBF\xBD\xEF\xBF\xBF\"", R"("\ufffd\uffff")", 4},
      {"{\"\xE6\x97\xA5\":\"\\\\\xC3\xA9\\\"\"}", R"({"\u65e5":"\\\u00e9\""})", 13},  // escapes beside
      {"\"0123456\xC3\xA9" "89abcdef\xC3\xA9\"", R"("0123456\u00e989abcdef\u00e9")", 19},  // across 8-byte words
  };
  for (const auto& c : cases) {
    const auto form = wire::measure_ascii_form(c.json);
    ASSERT_TRUE(form.has_value()) << c.json;
    // Enclosing changes its argument, so it works on a copy and the measured text stays available
    // for the messages and the comparison below.
    std::string enclosed = c.json;
    wire::enclose_ascii_form(enclosed, *form, R"({"data":)", "}");
    EXPECT_EQ(enclosed, R"({"data":)" + c.ascii + "}") << c.json;
    // The measured size leaves out the prefix and suffix that enclosing adds.
    EXPECT_EQ(form->bytes, c.ascii.size()) << c.json;
    EXPECT_EQ(form->utf16_units, c.utf16_units) << c.json;
    EXPECT_EQ(nlohmann::json::parse(c.ascii), nlohmann::json::parse(c.json)) << c.json;
  }
  // Characters at every offset from the 8-byte words the ASCII runs are read in, in a
  // buffer with room to spare and in one without.
  std::string mixed = "[";
  // Offsets 0 to 23 span three whole words, and offset % 9 varies the run between two escapes from
  // 0 to 8 bytes, so a run can be empty, partial or a full word.
  for (int offset = 0; offset < 24; ++offset) {
    mixed += "\"" + std::string(offset, 'a') + "\xC3\xA9" + std::string(offset % 9, 'b') + "\xE2\x80\xA6\xF0\x9F\x8C\xB2\",";
  }
  // Each element ends in a comma, so a final 0 is needed to close the array as valid JSON.
  mixed += "0]";
  for (const bool spare : {true, false}) {
    std::string enclosed = mixed;
    // Escaping at most triples the text (two bytes become six, four become twelve), so four times
    // the size also leaves room for the prefix and suffix.
    if (spare) enclosed.reserve(4 * mixed.size());
    else enclosed.shrink_to_fit();
    wire::enclose_ascii_form(enclosed, *wire::measure_ascii_form(mixed), "{\"d\":", "}");
    // Where char is signed, bytes from 0x80 up are negative and would pass the comparison without
    // the cast.
    EXPECT_TRUE(std::all_of(enclosed.begin(), enclosed.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
    EXPECT_EQ(nlohmann::json::parse(enclosed), (nlohmann::json{{"d", nlohmann::json::parse(mixed)}}));
  }
  // Text that is not well-formed UTF-8 has no ASCII form.
  for (const std::string bad : {"\"a\xff\"", "\"\xE6\x97\"", "\"\xED\xA0\x80\"", "\"\xC3"}) {
    // The last case ends right after a lead byte, with not even a closing quote, so the
    // measurement must notice the end of the text inside a character.
    EXPECT_FALSE(wire::measure_ascii_form(bad).has_value()) << bad;
  }
}

TEST(WireWriterTest, AsciiFormIsChosenOnlyWhereTheEngineHoldsItInLess) {
  // A few non-ASCII characters in English text: far smaller than the text at two bytes a
  // character. Text mostly in Japanese: six bytes a character against two.
  const std::string english = to_json(std::string(1000, 'a') + "\xE2\x80\xA6");
  const std::string japanese = to_json(std::string("ab\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"));
  EXPECT_TRUE(wire::measure_ascii_form(english)->smaller());
  EXPECT_FALSE(wire::measure_ascii_form(japanese)->smaller());
}

// Compares raw text because nlohmann::json sorts object keys when parsing, which would hide a
// change in field order. Fields left unset are still written, with their defaults or null.
TEST(WireWriterTest, RecordsKeepDeclaredOrderAndWriteEmptyOptionalsAsNull) {
  ipc::NoteSummary note;
  note.id = "n1";
  note.path = "a.md";
  note.title = "A";
  note.tags = {"x", "y"};
  note.updated_at = 2;
  note.created_at = 1;
  EXPECT_EQ(to_json(note),
            R"({"id":"n1","path":"a.md","title":"A","excerpt":"","tags":["x","y"],"updated_at":2,"created_at":1,)"
            R"("word_count":0,"backlink_count":0,"cover_url":null,"starred":false})");

  ipc::VectorMapPoint point;
  point.x = std::numeric_limits<float>::quiet_NaN();
  point.y = 2.0f / 61.0f;
  EXPECT_EQ(to_json(point), R"({"note_id":"","title":"","path":"","x":null,"y":0.032786883,"cluster":0})");

  ipc::ObsidianSettingsDto settings;
  // An engaged optional whose own fields are empty is written as an object full of nulls, unlike
  // obsidian_import, which is unset and becomes a single null.
  settings.appearance = ipc::AppearanceSettingsDto{};
  EXPECT_EQ(to_json(settings),
            R"({"obsidian_import":null,"should_offer":false,"appearance":{"theme_mode":null,"accent_color":null,)"
            R"("base_font_size":null,"css_theme":null},"hotkeys":[],"themes":[]})");
}

TEST(WireWriterTest, MapKeysFromDataAreEscaped) {
  // std::map iterates in key order, which makes the expected text stable.
  const std::map<std::string, std::string> names = {{"a\"b.png", "x/a\"b.png"}, {"c.png", "c.png"}};
  EXPECT_EQ(to_json(names), R"({"a\"b.png":"x/a\"b.png","c.png":"c.png"})");
}

TEST(WireDecodeTest, ValuesDecodeOnlyFromTheirOwnJsonType) {
  using wire::Json;
  // The limits are tested at their edges: 2147483648 is one above the int32 maximum, 4294967295 is
  // exactly the uint32 maximum, and -1 must be refused rather than wrap around to it.
  std::int32_t i32 = 0;
  EXPECT_FALSE(wire::Traits<std::int32_t>::decode(Json(-5), i32));
  EXPECT_EQ(i32, -5);
  EXPECT_TRUE(wire::Traits<std::int32_t>::decode(Json(2147483648LL), i32));
  EXPECT_TRUE(wire::Traits<std::int32_t>::decode(Json(1.5), i32));
  std::uint32_t u32 = 0;
  EXPECT_TRUE(wire::Traits<std::uint32_t>::decode(Json(-1), u32));
  EXPECT_FALSE(wire::Traits<std::uint32_t>::decode(Json(4294967295LL), u32));
  double f64 = 0;
  // Integers are accepted for a double, since JSON does not distinguish 3 from 3.0; the reverse,
  // 1.5 into an integer, is refused above.
  EXPECT_FALSE(wire::Traits<double>::decode(Json(3), f64));
  EXPECT_EQ(f64, 3.0);
  ipc::NoteSort sort{};
  EXPECT_FALSE(wire::Traits<ipc::NoteSort>::decode(Json("WordCountDesc"), sort));
  EXPECT_EQ(sort, ipc::NoteSort::WordCountDesc);
  EXPECT_EQ(*wire::Traits<ipc::NoteSort>::decode(Json("Bogus"), sort),
            "unknown variant `Bogus`, expected one of `UpdatedDesc`, `CreatedDesc`, `TitleAsc`, `WordCountDesc`");
  std::vector<std::string> ids;
  // Item numbers in errors count from zero, so the 2 in second place is item 1.
  EXPECT_EQ(*wire::Traits<std::vector<std::string>>::decode(Json::parse(R"(["a", 2])"), ids), "item 1: expected a string");
}

TEST(WireDecodeTest, RecordsReadBackWhatTheyWrite) {
  ipc::NoteSummary note;
  note.id = "n";
  note.tags = {"t"};
  note.cover_url = "c.png";
  note.updated_at = 1700000000123.0;
  ipc::NoteSummary back;
  ASSERT_FALSE(wire::Traits<ipc::NoteSummary>::decode(wire::Json::parse(to_json(note)), back));
  // Comparing the written texts covers every field the writer emits, including those left at their
  // defaults.
  EXPECT_EQ(to_json(back), to_json(note));
  ipc::CreatedNote created;
  EXPECT_EQ(*wire::Traits<ipc::CreatedNote>::decode(wire::Json::parse(R"({"id":"x"})"), created), "missing field `path`");
}

}  // namespace
