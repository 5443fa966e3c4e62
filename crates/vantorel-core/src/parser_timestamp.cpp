#include <limits>

#include "vantorel_core/parser.hpp"

namespace vantorel_core::parser {

namespace {

// Seconds whose milliseconds still fit a signed 64-bit value: the index stores
// milliseconds, and an overflowing product would be a wrong date, not an error.
constexpr std::int64_t kMaxSeconds = std::numeric_limits<std::int64_t>::max() / 1000;
constexpr std::int64_t kMinSeconds = std::numeric_limits<std::int64_t>::min() / 1000;

std::optional<std::int64_t> within_millisecond_range(std::int64_t seconds) {
  if (seconds > kMaxSeconds || seconds < kMinSeconds) return std::nullopt;
  return seconds;
}

// Reads between `min_digits` and `max_digits` ASCII digits at text[pos].
std::optional<int> read_number(std::string_view text, std::size_t& pos, std::size_t min_digits,
                               std::size_t max_digits) {
  int value = 0;
  std::size_t digits = 0;
  while (pos < text.size() && digits < max_digits && text[pos] >= '0' && text[pos] <= '9') {
    value = value * 10 + (text[pos] - '0');
    ++pos;
    ++digits;
  }
  if (digits < min_digits) return std::nullopt;
  return value;
}

bool read_char(std::string_view text, std::size_t& pos, char expected) {
  if (pos >= text.size() || text[pos] != expected) return false;
  ++pos;
  return true;
}

bool is_leap_year(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in_month(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap_year(year) ? 29 : kDays[month - 1];
}

// Days from 1970-01-01 to a proleptic Gregorian date (H. Hinnant's algorithm).
std::int64_t days_from_civil(int year, int month, int day) {
  const std::int64_t y = year - (month <= 2 ? 1 : 0);
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t year_of_era = y - era * 400;
  const std::int64_t day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const std::int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

struct Date {
  int year = 0;
  int month = 0;
  int day = 0;
};

// "YYYY-MM-DD" at text[pos]; month and day may have one digit, as strptime allows.
std::optional<Date> read_date(std::string_view text, std::size_t& pos, std::size_t min_field_digits) {
  const auto year = read_number(text, pos, 4, 4);
  if (!year || !read_char(text, pos, '-')) return std::nullopt;
  const auto month = read_number(text, pos, min_field_digits, 2);
  if (!month || !read_char(text, pos, '-')) return std::nullopt;
  const auto day = read_number(text, pos, min_field_digits, 2);
  if (!day || *month < 1 || *month > 12 || *day < 1 || *day > days_in_month(*year, *month)) {
    return std::nullopt;
  }
  return Date{*year, *month, *day};
}

// RFC 3339 date-time with a mandatory offset; fractions of a second are dropped.
std::optional<std::int64_t> parse_rfc3339(std::string_view text) {
  std::size_t pos = 0;
  const auto date = read_date(text, pos, 2);
  if (!date || pos >= text.size() || (text[pos] != 'T' && text[pos] != 't')) return std::nullopt;
  ++pos;
  const auto hour = read_number(text, pos, 2, 2);
  if (!hour || !read_char(text, pos, ':')) return std::nullopt;
  const auto minute = read_number(text, pos, 2, 2);
  if (!minute || !read_char(text, pos, ':')) return std::nullopt;
  auto second = read_number(text, pos, 2, 2);
  if (!second || *hour > 23 || *minute > 59 || *second > 60) return std::nullopt;
  if (*second == 60) second = 59;  // a leap second counts as the second before it
  if (read_char(text, pos, '.')) {
    const std::size_t fraction_start = pos;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') ++pos;
    if (pos == fraction_start) return std::nullopt;
  }
  if (pos >= text.size()) return std::nullopt;
  int offset_seconds = 0;
  if (text[pos] == 'Z' || text[pos] == 'z') {
    ++pos;
  } else if (text[pos] == '+' || text[pos] == '-') {
    const int sign = text[pos] == '-' ? -1 : 1;
    ++pos;
    const auto offset_hour = read_number(text, pos, 2, 2);
    if (!offset_hour || !read_char(text, pos, ':')) return std::nullopt;
    const auto offset_minute = read_number(text, pos, 2, 2);
    if (!offset_minute || *offset_hour > 23 || *offset_minute > 59) return std::nullopt;
    offset_seconds = sign * (*offset_hour * 3600 + *offset_minute * 60);
  } else {
    return std::nullopt;
  }
  if (pos != text.size()) return std::nullopt;
  const std::int64_t local = days_from_civil(date->year, date->month, date->day) * 86400 +
                             *hour * 3600 + *minute * 60 + *second;
  return local - offset_seconds;
}

std::optional<std::int64_t> parse_calendar_date(std::string_view text) {
  std::size_t pos = 0;
  const auto date = read_date(text, pos, 1);
  if (!date || pos != text.size()) return std::nullopt;
  return days_from_civil(date->year, date->month, date->day) * 86400;
}

template <class Json>
std::optional<std::int64_t> read_timestamp_of(const Json* value) {
  if (value == nullptr) return std::nullopt;
  if (value->is_string()) {
    const std::string& text = value->template get_ref<const std::string&>();
    auto seconds = parse_rfc3339(text);
    if (!seconds) seconds = parse_calendar_date(text);
    if (!seconds) return std::nullopt;
    return within_millisecond_range(*seconds);
  }
  if (value->is_number_unsigned()) {
    const auto seconds = value->template get<std::uint64_t>();
    if (seconds > static_cast<std::uint64_t>(kMaxSeconds)) return std::nullopt;
    return static_cast<std::int64_t>(seconds);
  }
  if (value->is_number_integer()) {
    return within_millisecond_range(value->template get<std::int64_t>());
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::int64_t> read_timestamp(const nlohmann::ordered_json* value) {
  return read_timestamp_of(value);
}

std::optional<std::int64_t> read_timestamp(const nlohmann::json* value) {
  return read_timestamp_of(value);
}

}  // namespace vantorel_core::parser
