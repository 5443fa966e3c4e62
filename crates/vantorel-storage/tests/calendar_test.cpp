// Tests of the calendar arithmetic and of reading date digits
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vantorel_storage/calendar.hpp"

namespace calendar = vantorel_storage::calendar;

// Checks the conversion between civil dates and day counts, the month lengths and the digit reader
// against fixed tables. Day 0 is 1970-01-01, so 1969-12-31 is -1, and year 0 exists and is a leap
// year. The first table pins days_from_civil to known numbers; the second test relies on that and
// only checks that civil_from_days undoes it.
TEST(Calendar, DaysFromCivilAcrossErasAndLeapRules) {
  struct Case {
    std::int64_t year;
    int month;
    int day;
    std::int64_t days;
  };
  const std::vector<Case> cases = {
      {1970, 1, 1, 0},       {1969, 12, 31, -1},    {2000, 3, 1, 11017},  {2000, 2, 29, 11016},
      {2024, 12, 31, 20088}, {1900, 3, 1, -25508},  {1600, 2, 29, -135081}, {1, 1, 1, -719162},
      {0, 3, 1, -719468},    {-1, 12, 31, -719529}, {9999, 12, 31, 2932896},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(calendar::days_from_civil(c.year, c.month, c.day), c.days) << c.year << "-" << c.month << "-" << c.day;
  }
}

TEST(Calendar, CivilFromDaysInvertsDaysFromCivil) {
  struct Case {
    std::int64_t year;
    int month;
    int day;
  };
  // No day numbers are listed, since only the round trip counts; the dates sit on leap days, year
  // ends and both sides of year zero.
  const std::vector<Case> cases = {
      {1970, 1, 1}, {1969, 12, 31}, {2000, 2, 29}, {2000, 3, 1},   {1900, 2, 28},     {1900, 3, 1},
      {1, 1, 1},    {0, 2, 29},     {-1, 12, 31},  {-400, 3, 1},   {9999, 12, 31},    {-262144, 1, 1},
      {262143, 12, 31},
  };
  for (const auto& c : cases) {
    const calendar::CivilDate date = calendar::civil_from_days(calendar::days_from_civil(c.year, c.month, c.day));
    EXPECT_EQ(date.year, c.year) << c.year << "-" << c.month << "-" << c.day;
    EXPECT_EQ(date.month, c.month) << c.year << "-" << c.month << "-" << c.day;
    EXPECT_EQ(date.day, c.day) << c.year << "-" << c.month << "-" << c.day;
  }
  // Every day of a 400-year cycle that straddles year zero maps back to itself.
  for (std::int64_t days = -800000; days <= -650000; ++days) {
    // The loop covers 150001 consecutive days, more than the 146097 of a full 400-year cycle, so
    // each kind of leap and century year occurs.
    const calendar::CivilDate date = calendar::civil_from_days(days);
    // ASSERT ends the test at the first bad day instead of printing a failure for each later one.
    ASSERT_EQ(calendar::days_from_civil(date.year, date.month, date.day), days);
    ASSERT_GE(date.day, 1);
    // The round trip alone could accept a date such as 30 February if it mapped to the same day
    // number as 1 March.
    ASSERT_LE(date.day, calendar::days_in_month(date.year, date.month));
  }
}

TEST(Calendar, MonthLengthsFollowTheGregorianLeapRule) {
  EXPECT_EQ(calendar::days_in_month(2024, 2), 29);
  EXPECT_EQ(calendar::days_in_month(2023, 2), 28);
  EXPECT_EQ(calendar::days_in_month(1900, 2), 28);
  EXPECT_EQ(calendar::days_in_month(2000, 2), 29);
  EXPECT_EQ(calendar::days_in_month(2023, 4), 30);
  EXPECT_EQ(calendar::days_in_month(2023, 12), 31);
}

TEST(Calendar, ReadDigitsTakesAtMostTheWidthAndNeedsTheMinimum) {
  struct Case {
    std::string text;
    std::size_t min_digits;
    std::size_t max_digits;
    std::optional<int> value;
    // Position after the call, checked on failure too: "7" with a minimum of 2 yields no value,
    // yet pos has moved to 1.
    std::size_t end;
  };
  const std::vector<Case> cases = {
      {"2024-06", 4, 4, 2024, 4}, {"20245", 4, 4, 2024, 4}, {"7-", 1, 2, 7, 1},
      {"07", 2, 2, 7, 2},         {"7", 2, 2, std::nullopt, 1}, {"x1", 1, 2, std::nullopt, 0},
      {"", 1, 4, std::nullopt, 0},
  };
  for (const auto& c : cases) {
    // Passed in as the start and moved past the digits taken: "20245" with a maximum of 4 gives
    // 2024 and leaves pos at 4, before the last 5.
    std::size_t pos = 0;
    EXPECT_EQ(calendar::read_digits(c.text, pos, c.min_digits, c.max_digits), c.value) << c.text;
    EXPECT_EQ(pos, c.end) << c.text;
  }
}
