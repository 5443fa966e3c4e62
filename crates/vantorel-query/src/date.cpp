// Query dates "YYYY-MM-DD" to milliseconds at the start of that local day
#include <ctime>
#include <optional>

#include "vantorel_query/date.hpp"
#include "vantorel_storage/calendar.hpp"
#include "vantorel_storage/unicode.hpp"

namespace vantorel_query {

namespace unicode = vantorel_storage::unicode;
using vantorel_storage::calendar::days_from_civil;
using vantorel_storage::calendar::days_in_month;
using vantorel_storage::calendar::read_digits;
using vantorel_storage::Expected;
using vantorel_storage::unexpected;

namespace {

struct CivilDate {
  int year;
  int month;
  int day;
};

// "%Y-%m-%d": year 1 to 4 digits, month and day 1 or 2 digits; the date must exist.
std::optional<CivilDate> parse_civil(std::string_view text) {
  std::size_t pos = 0;
  const auto year = read_digits(text, pos, 1, 4);
  if (!year || pos >= text.size() || text[pos++] != '-') return std::nullopt;
  const auto month = read_digits(text, pos, 1, 2);
  if (!month || pos >= text.size() || text[pos++] != '-') return std::nullopt;
  const auto day = read_digits(text, pos, 1, 2);
  if (!day || pos != text.size()) return std::nullopt;
  if (*month < 1 || *month > 12 || *day < 1 || *day > days_in_month(*year, *month)) return std::nullopt;
  return CivilDate{*year, *month, *day};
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
  return local_start_of_day(days_from_civil(date->year, date->month, date->day) * 86400) * 1000;
}

}  // namespace vantorel_query
