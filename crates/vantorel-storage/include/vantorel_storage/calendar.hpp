#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

// Proleptic Gregorian calendar arithmetic and the reading of numeric date fields,
// shared by every reader of dates.
namespace vantorel_storage::calendar {

bool is_leap_year(std::int64_t year);

// Days of a month (1-12) of a year.
int days_in_month(std::int64_t year, int month);

// Days from 1970-01-01 to a date (H. Hinnant's algorithm; negative before it). The
// month and day must be valid for the year.
std::int64_t days_from_civil(std::int64_t year, int month, int day);

struct CivilDate {
  std::int64_t year;
  int month;
  int day;
};

// The date a count of days from 1970-01-01 falls on: the inverse of days_from_civil.
CivilDate civil_from_days(std::int64_t days);

// Reads between `min_digits` and `max_digits` ASCII digits at text[pos] and advances
// pos past them; none when fewer than `min_digits` digits stand there. `max_digits`
// must be at most 9, so that the value fits.
std::optional<int> read_digits(std::string_view text, std::size_t& pos, std::size_t min_digits,
                               std::size_t max_digits);

}  // namespace vantorel_storage::calendar
