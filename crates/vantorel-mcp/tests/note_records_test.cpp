// Tests of the tool answers' pieces: instants as text, note objects, results, helpers
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>
#include <string>

#include "vantorel_mcp/note_records.hpp"

namespace vantorel_mcp::server {
namespace {

// Checks the pure conversions behind the tool answers, with no database: instants to text and
// back, note metadata to JSON, JSON to a tool result, and paths to bare names. Most tests walk a
// table of inputs and expected outputs. Plain dates are read in the process's local time zone, so
// those cases run inside a helper that switches the zone and puts it back.
TEST(MsToIso, WholeSecondsInUtcWithSignedYearsOutsideFourDigits) {
  // Milliseconds are floored to seconds, not cut toward zero: -1 becomes second -1 (23:59:59) and
  // -1001 becomes second -2 (23:59:58). Instants too far out for a calendar date give an empty
  // text.
  const std::pair<std::int64_t, const char*> cases[] = {
      {0, "1970-01-01T00:00:00Z"},
      {999, "1970-01-01T00:00:00Z"},
      {-1, "1969-12-31T23:59:59Z"},
      {-1000, "1969-12-31T23:59:59Z"},
      {-1001, "1969-12-31T23:59:58Z"},
      {1779753600000, "2026-05-26T00:00:00Z"},
      {951782400000, "2000-02-29T00:00:00Z"},
      {253402300799999, "9999-12-31T23:59:59Z"},
      {253402300800000, "+10000-01-01T00:00:00Z"},
      {-62135596800000, "0001-01-01T00:00:00Z"},
      {-62167219200000, "0000-01-01T00:00:00Z"},
      {-62167219200001, "-0001-12-31T23:59:59Z"},
      {std::numeric_limits<std::int64_t>::max(), ""},
      {std::numeric_limits<std::int64_t>::min(), ""},
  };
  for (const auto& [ms, text] : cases) EXPECT_EQ(ms_to_iso(ms), text) << ms;
}

// Runs the body with the process's local time zone set to `zone`.
template <class F>
void in_time_zone(const char* zone, F body) {
  const char* old = std::getenv("TZ");
  // The value is copied because setenv may invalidate the pointer that getenv returned.
  const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
  setenv("TZ", zone, 1);
  tzset();
  body();
  if (saved) {
    setenv("TZ", saved->c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  // The C library keeps its own copy of the zone, so it has to be reloaded after the variable is
  // restored.
  tzset();
}

TEST(ParseIsoToMs, DateTimesWithOffsetsAndPlainDates) {
  in_time_zone("UTC", [] {
    // An offset is subtracted to reach UTC: 09:00 at +09:00 is 0, and 00:00 at -01:30 is 90
    // minutes, or 5400000 ms. Digits past the millisecond are cut, so .123999 gives 123. A date
    // with a time needs both seconds and an offset, while a plain date may have one-digit months
    // and days.
    const std::pair<const char*, std::optional<std::int64_t>> cases[] = {
        {" 1970-01-01T00:00:01Z\n", 1000},
        {"1970-01-01T09:00:00+09:00", 0},
        {"1970-01-01T00:00:00.123999Z", 123},
        {"1970-01-01T00:00:00.5Z", 500},
        {"1969-12-31T23:59:59.5Z", -500},
        {"1970-01-01t00:00:00z", 0},
        {"1970-01-01 00:00:00-01:30", 5400000},
        {"2026-05-26", 1779753600000},
        {"2026-5-6", 1778025600000},
        {"\u30002026-05-26\u00a0", 1779753600000},
        {"2026-05-26T00:00:00", std::nullopt},
        {"2026-05-26T00:00Z", std::nullopt},
        {"2026-02-30", std::nullopt},
        {"2026-02-29T00:00:00Z", std::nullopt},
        {"1970-01-01T24:00:00Z", std::nullopt},
        {"1970-01-01T00:00:00+24:00", std::nullopt},
        {"", std::nullopt},
        {"2026-05-26 today", std::nullopt},
        {"yesterday", std::nullopt},
    };
    for (const auto& [text, ms] : cases) EXPECT_EQ(parse_iso_to_ms(text), ms) << text;
  });
  // Midnight in Tokyo comes nine hours before midnight UTC, hence the subtraction.
  in_time_zone("Asia/Tokyo", [] { EXPECT_EQ(parse_iso_to_ms("2026-05-26"), 1779753600000 - 9 * 3600000); });
  in_time_zone("America/Havana", [] {
    // Midnight happened twice on 2023-11-05 (the earlier instant wins) and never on 2023-03-12.
    EXPECT_EQ(parse_iso_to_ms("2023-11-05"), std::int64_t{1699156800000});
    EXPECT_EQ(parse_iso_to_ms("2023-03-12"), std::nullopt);
    // This is 04:00 UTC: the day after the change already uses the summer offset of four hours.
    EXPECT_EQ(parse_iso_to_ms("2023-03-13"), std::int64_t{1678680000000});
  });
}

NoteMeta sample_meta() {
  NoteMeta meta;
  meta.id = "01ID";
  meta.path = "a/Note.md";
  meta.title = "Note";
  meta.tags = {"x", "y"};
  meta.created_at = 0;
  meta.updated_at = 1779753600000;
  meta.word_count = 12;
  meta.backlink_count = 2;
  meta.starred = true;
  return meta;
}

TEST(NoteToJson, KeysInOrderWithOptionalSnippetAndSimilarity) {
  const NoteMeta meta = sample_meta();
  EXPECT_EQ(to_wire(note_to_json(meta)),
            R"({"path":"a/Note.md","title":"Note","excerpt":"","tags":["x","y"],"created_at":"1970-01-01T00:00:00Z",)"
            R"("updated_at":"2026-05-26T00:00:00Z","word_count":12,"backlink_count":2,"starred":true})");
  // An empty snippet is treated like an absent one, so the key is left out.
  EXPECT_FALSE(note_to_json(meta, "").contains("snippet"));
  EXPECT_EQ(note_to_json(meta, "…hit…")["snippet"], "…hit…");

  // The value is rounded to three decimals as a float and then widened to double, which is why
  // 0.8234 prints as 0.8230000138282776. A small negative keeps its sign as -0.0, and values JSON
  // cannot hold become null.
  const std::pair<float, const char*> similarities[] = {
      {0.8234f, "0.8230000138282776"},
      {0.5f, "0.5"},
      {-0.0004f, "-0.0"},
      {0.0005f, "0.0010000000474974513"},
      {1.0f, "1.0"},
      {std::nanf(""), "null"},
      {std::numeric_limits<float>::infinity(), "null"},
  };
  for (const auto& [similarity, text] : similarities) {
    const Json object = note_to_json(meta, std::nullopt, similarity);
    EXPECT_EQ(std::prev(object.end()).key(), "similarity");
    EXPECT_EQ(to_wire(object["similarity"]), text) << similarity;
  }
  NoteMeta untagged = meta;
  untagged.tags.clear();
  // A note without tags still carries the key, with an empty array.
  EXPECT_EQ(to_wire(note_to_json(untagged)["tags"]), "[]");
}

TEST(OkJson, OneCompactTextItemInInsertionOrder) {
  Json value = Json::object();
  value["b"] = Json::array({1, "ü"});
  value["a"] = Json::object({{"k", 0.5}});
  const CallToolResult result = ok_json(value);
  ASSERT_EQ(result.texts.size(), 1u);
  EXPECT_EQ(result.texts[0], R"({"b":[1,"ü"],"a":{"k":0.5}})");
  // The answer is serialized twice, first as the text item and then inside the envelope, so its
  // quotes appear escaped here.
  EXPECT_EQ(to_wire(result.to_json()),
            R"({"content":[{"type":"text","text":"{\"b\":[1,\"ü\"],\"a\":{\"k\":0.5}}"}],"isError":false})");
  // Text that is not UTF-8 (a damaged file) is written with replacement characters.
  EXPECT_EQ(ok_json(Json("a\xff")).texts, std::vector<std::string>{"\"a\xEF\xBF\xBD\""});
}

TEST(TextHelpers, Basenames) {
  // Only the part after the last slash counts, and only an exact lower-case ".md" ending is
  // removed. In "a.md/b" the ending belongs to the folder, so "b" stays as it is.
  const std::pair<const char*, const char*> names[] = {
      {"a/b/Note.md", "Note"}, {"Note.md", "Note"},         {"a/b/", ""},        {".md", ""},
      {"md", "md"},            {"Note.markdown", "Note.markdown"}, {"Note.MD", "Note.MD"}, {"a.md/b", "b"},
  };
  for (const auto& [path, name] : names) EXPECT_EQ(basename_no_ext(path), name) << path;
}

}  // namespace
}  // namespace vantorel_mcp::server
