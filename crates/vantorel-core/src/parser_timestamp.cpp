// Note parser step: dates and times of the front matter as Unix milliseconds
#include <limits>

#include "vantorel_core/parser.hpp"
#include "vantorel_storage/calendar.hpp"

namespace vantorel_core::parser {

namespace {

using vantorel_storage::calendar::days_from_civil;
using vantorel_storage::calendar::days_in_month;
using vantorel_storage::calendar::read_digits;

// Seconds whose milliseconds still fit a signed 64-bit value: the index stores
// milliseconds, and an overflowing product would be a wrong date, not an error.
constexpr std::int64_t kMaxSeconds = std::numeric_limits<std::int64_t>::max() / 1000;
// Integer division rounds toward zero, so both limits lie just inside the exact range: the minimum
// becomes -9223372036854775, and that times 1000 still fits.
constexpr std::int64_t kMinSeconds = std::numeric_limits<std::int64_t>::min() / 1000;

// The value comes back unchanged, still in seconds; only its fitness for a later multiplication by
// 1000 is checked here.
std::optional<std::int64_t> within_millisecond_range(std::int64_t seconds) {
  if (seconds > kMaxSeconds || seconds < kMinSeconds) return std::nullopt;
  return seconds;
}

// The position moves only on a match, so a failed try consumes nothing. parse_rfc3339 relies on
// that for the optional fraction.
bool read_char(std::string_view text, std::size_t& pos, char expected) {
  if (pos >= text.size() || text[pos] != expected) return false;
  ++pos;
  return true;
}

struct Date {
  int year = 0;
  int month = 0;
  int day = 0;
};

// "YYYY-MM-DD" at text[pos]; month and day may have one digit, as strptime allows.
std::optional<Date> read_date(std::string_view text, std::size_t& pos, std::size_t min_field_digits) {
  const auto year = read_digits(text, pos, 4, 4);
  if (!year || !read_char(text, pos, '-')) return std::nullopt;
  const auto month = read_digits(text, pos, min_field_digits, 2);
  if (!month || !read_char(text, pos, '-')) return std::nullopt;
  const auto day = read_digits(text, pos, min_field_digits, 2);
  // The month is checked before days_in_month runs, so that function is asked only about months 1
  // to 12.
  if (!day || *month < 1 || *month > 12 || *day < 1 || *day > days_in_month(*year, *month)) {
    return std::nullopt;
  }
  return Date{*year, *month, *day};
}

// RFC 3339 date-time with a mandatory offset; fractions of a second are dropped.
std::optional<std::int64_t> parse_rfc3339(std::string_view text) {
  std::size_t pos = 0;
  // Two digits are required here, so "2024-1-5T10:00:00Z" is refused, while the date-only form
  // accepts "2024-1-5".
  const auto date = read_date(text, pos, 2);
  if (!date || pos >= text.size() || (text[pos] != 'T' && text[pos] != 't')) return std::nullopt;
  ++pos;
  const auto hour = read_digits(text, pos, 2, 2);
  if (!hour || !read_char(text, pos, ':')) return std::nullopt;
  const auto minute = read_digits(text, pos, 2, 2);
  if (!minute || !read_char(text, pos, ':')) return std::nullopt;
  auto second = read_digits(text, pos, 2, 2);
  // Second 60 is let through for any minute, not just the last one of a day; the next line folds
  // it into 59.
  if (!second || *hour > 23 || *minute > 59 || *second > 60) return std::nullopt;
  if (*second == 60) second = 59;  // a leap second counts as the second before it
  if (read_char(text, pos, '.')) {
    const std::size_t fraction_start = pos;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') ++pos;
    // A dot needs at least one digit after it, so "10:00:00.Z" is refused.
    if (pos == fraction_start) return std::nullopt;
  }
  if (pos >= text.size()) return std::nullopt;
  int offset_seconds = 0;
  if (text[pos] == 'Z' || text[pos] == 'z') {
    ++pos;
  } else if (text[pos] == '+' || text[pos] == '-') {
    const int sign = text[pos] == '-' ? -1 : 1;
    ++pos;
    const auto offset_hour = read_digits(text, pos, 2, 2);
    if (!offset_hour || !read_char(text, pos, ':')) return std::nullopt;
    const auto offset_minute = read_digits(text, pos, 2, 2);
    if (!offset_minute || *offset_hour > 23 || *offset_minute > 59) return std::nullopt;
    // "-05:30" gives -(5 * 3600 + 30 * 60) = -19800.
    offset_seconds = sign * (*offset_hour * 3600 + *offset_minute * 60);
  } else {
    return std::nullopt;
  }
  if (pos != text.size()) return std::nullopt;
  const std::int64_t local = days_from_civil(date->year, date->month, date->day) * 86400 +
                             *hour * 3600 + *minute * 60 + *second;
  // The offset says how far local time is ahead of UTC, so it is subtracted:
  // 1970-01-01T01:00:00+01:00 gives 3600 - 3600 = 0.
  return local - offset_seconds;
}

// A date without a time stands for midnight UTC. The whole text must be used up, so a date
// followed by anything else yields nothing.
std::optional<std::int64_t> parse_calendar_date(std::string_view text) {
  std::size_t pos = 0;
  const auto date = read_date(text, pos, 1);
  if (!date || pos != text.size()) return std::nullopt;
  return days_from_civil(date->year, date->month, date->day) * 86400;
}

// One body serves both JSON types, which are distinct template instances. Strings are parsed and
// integers are taken as Unix seconds; a null pointer, floats, booleans and other kinds give no
// timestamp.
template <class Json>
std::optional<std::int64_t> read_timestamp_of(const Json* value) {
  if (value == nullptr) return std::nullopt;
  if (value->is_string()) {
    const std::string& text = value->template get_ref<const std::string&>();
    auto seconds = parse_rfc3339(text);
    // The two forms cannot both match: the first needs a 'T' after the day, the second the end of
    // the text.
    if (!seconds) seconds = parse_calendar_date(text);
    if (!seconds) return std::nullopt;
    return within_millisecond_range(*seconds);
  }
  // This test must come first, because is_number_integer is also true for unsigned values, and
  // reading a huge one as signed would wrap to a wrong date.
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
