// Tests of query dates: calendar checks and the local start of a day
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scoped_tz.hpp"
#include "vantorel_query/date.hpp"

using vantorel_query::parse_date_ms;

namespace {

constexpr std::int64_t kHour = 3600000;

}  // namespace

TEST(ParseDateMs, ReadsCalendarDatesAsUtcMidnightInUtc) {
  ScopedTz tz("UTC");
  const std::vector<std::pair<std::string, std::int64_t>> cases = {
      {"2024-03-01", 1709251200000},
      {" 2024-03-01\t", 1709251200000},
      {"2024-3-1", 1709251200000},
      {"1970-01-01", 0},
      {"1969-12-31", -86400000},
      {"2000-02-29", 951782400000},
  };
  for (const auto& [text, expected] : cases) {
    auto ms = parse_date_ms(text);
    ASSERT_TRUE(ms) << text << ": " << ms.error();
    EXPECT_EQ(*ms, expected) << text;
  }
}

TEST(ParseDateMs, RejectsWhatIsNotAnExistingDate) {
  for (const std::string text : {"2024-13-01", "2024-02-30", "2023-02-29", "2100-02-29", "2024-00-10", "2024-03-01x",
                                 "2024/03/01", "2024-03", "", "  ", "20240-03-01", "2024-003-01", "-2024-03-01"}) {
    auto ms = parse_date_ms(text);
    ASSERT_FALSE(ms) << text;
    EXPECT_EQ(ms.error(), "日付は YYYY-MM-DD 形式: '" + text + "'");
  }
}

TEST(ParseDateMs, UsesTheLocalStartOfTheDay) {
  {
    ScopedTz tz("Asia/Tokyo");
    EXPECT_EQ(parse_date_ms("2024-03-01").value(), 1709251200000 - 9 * kHour);
  }
  // UTC-3 with summer time (UTC-2) from the first Sunday of November at 00:00, when the
  // clock jumps to 01:00, to the third Sunday of February at 01:00, when it goes back
  // to 00:00.
  ScopedTz tz("AAA3BBB,M11.1.0/0,M2.3.0/1");
  EXPECT_EQ(parse_date_ms("2024-06-15").value(), 1718409600000 + 3 * kHour);
  // No midnight that day: the day starts at the jump (01:00 summer time).
  EXPECT_EQ(parse_date_ms("2024-11-03").value(), 1730592000000 + 3 * kHour);
  // Midnight happens twice: the earlier one.
  EXPECT_EQ(parse_date_ms("2024-02-18").value(), 1708214400000 + 2 * kHour);
}
