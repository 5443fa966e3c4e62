#include <ctime>
#include <optional>

#include "vantorel_query/date.hpp"
#include "vantorel_storage/unicode.hpp"

namespace vantorel_query {

namespace unicode = vantorel_storage::unicode;
using vantorel_storage::Expected;
using vantorel_storage::unexpected;

namespace {

struct CivilDate {
  int year;
  int month;
  int day;
};

// Reads between `min_digits` and `max_digits` ASCII digits at `pos`.
std::optional<int> read_number(std::string_view text, std::size_t& pos, std::size_t min_digits, std::size_t max_digits) {
  int value = 0;
  std::size_t count = 0;
  while (pos < text.size() && count < max_digits && text[pos] >= '0' && text[pos] <= '9') {
    value = value * 10 + (text[pos] - '0');
    ++pos;
    ++count;
  }
  if (count < min_digits) return std::nullopt;
  return value;
}

bool is_leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in_month(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap(year) ? 29 : kDays[month - 1];
}

// "%Y-%m-%d": year 1 to 4 digits, month and day 1 or 2 digits; the date must exist.
std::optional<CivilDate> parse_civil(std::string_view text) {
  std::size_t pos = 0;
  const auto year = read_number(text, pos, 1, 4);
  if (!year || pos >= text.size() || text[pos++] != '-') return std::nullopt;
  const auto month = read_number(text, pos, 1, 2);
  if (!month || pos >= text.size() || text[pos++] != '-') return std::nullopt;
  const auto day = read_number(text, pos, 1, 2);
  if (!day || pos != text.size()) return std::nullopt;
  if (*month < 1 || *month > 12 || *day < 1 || *day > days_in_month(*year, *month)) return std::nullopt;
  return CivilDate{*year, *month, *day};
}

// Days from 1970-01-01 in the proleptic Gregorian calendar (H. Hinnant's algorithm).
std::int64_t days_from_civil(CivilDate date) {
  const std::int64_t y = date.month <= 2 ? date.year - 1 : date.year;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t year_of_era = y - era * 400;
  const std::int64_t month_index = date.month > 2 ? date.month - 3 : date.month + 9;
  const std::int64_t day_of_year = (153 * month_index + 2) / 5 + date.day - 1;
  const std::int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

// The local zone's offset from UTC (seconds east) at an instant; UTC where unknown.
std::int64_t offset_at(std::int64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm local{};
  if (localtime_r(&t, &local) == nullptr) return 0;
  return local.tm_gmtoff;
}

// The first instant whose local date is the day starting at `utc_midnight` in local
// wall-clock terms. Offsets lie within about ±14 h, so at most one transition is
// looked for in the window around the day's start.
std::int64_t local_start_of_day(std::int64_t utc_midnight) {
  constexpr std::int64_t kReach = 15 * 3600;
  const std::int64_t lo = utc_midnight - kReach;
  const std::int64_t hi = utc_midnight + kReach;
  const std::int64_t before = offset_at(lo);
  const std::int64_t after = offset_at(hi);
  std::optional<std::int64_t> best;
  for (const std::int64_t offset : {before, after}) {
    const std::int64_t candidate = utc_midnight - offset;
    if (offset_at(candidate) == offset && (!best || candidate < *best)) best = candidate;
  }
  if (best) return *best;
  // The clock jumped over midnight: the day starts at the transition.
  std::int64_t first_after = hi;
  std::int64_t last_before = lo;
  while (first_after - last_before > 1) {
    const std::int64_t mid = last_before + (first_after - last_before) / 2;
    (offset_at(mid) == before ? last_before : first_after) = mid;
  }
  return first_after;
}

}  // namespace

Expected<std::int64_t, std::string> parse_date_ms(std::string_view text) {
  const auto date = parse_civil(unicode::trim(text));
  if (!date) return unexpected("日付は YYYY-MM-DD 形式: '" + std::string(text) + "'");
  tzset();  // pick up a changed TZ: localtime_r alone need not
  return local_start_of_day(days_from_civil(*date) * 86400) * 1000;
}

}  // namespace vantorel_query
