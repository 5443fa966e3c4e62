// Instants written as RFC 3339 text and read back from it, for the tools' dates
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "vantorel_mcp/note_records.hpp"
#include "vantorel_storage/calendar.hpp"
#include "vantorel_storage/unicode.hpp"

namespace vantorel_mcp::server {

namespace {

namespace calendar = vantorel_storage::calendar;

// The calendar range that instants are written and read in (about ±262,000 years).
constexpr std::int64_t kMinYear = -262144;
constexpr std::int64_t kMaxYear = 262143;

// C++ division truncates toward zero, which would put instants before 1970 in the wrong second or
// day. Here -1 divided by 1000 gives -1, not 0.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

bool valid_date(std::int64_t y, unsigned m, unsigned d) {
  // The month is checked before days_in_month is called, so that function sees only 1 to 12.
  return y >= kMinYear && y <= kMaxYear && m >= 1 && m <= 12 && d >= 1 &&
         d <= static_cast<unsigned>(calendar::days_in_month(y, static_cast<int>(m)));
}

// A small cursor over ASCII text for the two accepted forms.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}
  bool done() const { return pos_ == text_.size(); }
  bool take(char c) {
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  // On a mismatch `which` keeps its old value. parse_plain_date relies on this for its default
  // sign.
  bool take_any(std::string_view set, char& which) {
    if (pos_ < text_.size() && set.find(text_[pos_]) != std::string_view::npos) {
      which = text_[pos_++];
      return true;
    }
    return false;
  }
  // Between min and max digits (max 18 keeps the value in range).
  bool digits(std::size_t min, std::size_t max, std::int64_t& value, std::size_t* count = nullptr) {
    std::size_t n = 0;
    value = 0;
    while (pos_ < text_.size() && n < max && text_[pos_] >= '0' && text_[pos_] <= '9') {
      value = value * 10 + (text_[pos_] - '0');
      ++pos_;
      ++n;
    }
    if (count != nullptr) *count = n;
    // Digits beyond max stay unread, so "20260-01-01" yields 2026 and then fails where '-' is
    // expected. After a short count the digits remain consumed, so the text cannot be tried again
    // from the same cursor.
    return n >= min;
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

// Returns milliseconds since 1970 in UTC. Field widths are fixed and a zone is required, so a date
// and time without an offset is refused.
std::optional<std::int64_t> parse_rfc3339(std::string_view text) {
  Scanner s(text);
  std::int64_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  char sep = 0;
  if (!s.digits(4, 4, year) || !s.take('-') || !s.digits(2, 2, month) || !s.take('-') || !s.digits(2, 2, day)) {
    return std::nullopt;
  }
  if (!s.take_any("Tt ", sep)) return std::nullopt;
  if (!s.digits(2, 2, hour) || !s.take(':') || !s.digits(2, 2, minute) || !s.take(':') || !s.digits(2, 2, second)) {
    return std::nullopt;
  }
  std::int64_t millis = 0;
  if (s.take('.')) {
    // Only the first three digits count; further digits are dropped, never rounded.
    std::int64_t ignored = 0;
    std::size_t count = 0;
    if (!s.digits(1, 3, millis, &count)) return std::nullopt;
    // Scales a short fraction to milliseconds: ".5" is read as 5 with count 1 and becomes 500.
    for (std::size_t i = count; i < 3; ++i) millis *= 10;
    // Skips the remaining digits in runs of up to 18. The minimum of one digit ends the loop once
    // none are left.
    while (s.digits(1, 18, ignored)) {
    }
  }
  std::int64_t offset_seconds = 0;
  char zone = 0;
  if (!s.take_any("Zz+-", zone)) return std::nullopt;
  if (zone == '+' || zone == '-') {
    std::int64_t oh = 0, om = 0;
    if (!s.digits(2, 2, oh) || !s.take(':') || !s.digits(2, 2, om) || oh > 23 || om > 59) return std::nullopt;
    // The offset is subtracted further down: "+02:00" gives 7200, so 10:00 at that offset is 08:00
    // UTC.
    offset_seconds = (oh * 3600 + om * 60) * (zone == '-' ? -1 : 1);
  }
  if (!s.done()) return std::nullopt;
  // Second 60 is accepted for leap seconds and simply rolls over, so 23:59:60 equals 00:00:00 of
  // the next day.
  if (!valid_date(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) || hour > 23 || minute > 59 ||
      second > 60) {
    return std::nullopt;
  }
  const std::int64_t days = calendar::days_from_civil(year, static_cast<int>(month), static_cast<int>(day));
  const std::int64_t seconds = days * 86400 + hour * 3600 + minute * 60 + second - offset_seconds;
  return seconds * 1000 + millis;
}

struct PlainDate {
  std::int64_t year;
  unsigned month;
  unsigned day;
};

// Looser than the timestamp form: the sign is optional, the year takes 1 to 7 digits, and month
// and day may have one digit, as in "2026-5-6".
std::optional<PlainDate> parse_plain_date(std::string_view text) {
  Scanner s(text);
  char sign = '+';
  s.take_any("+-", sign);
  std::int64_t year = 0, month = 0, day = 0;
  if (!s.digits(1, 7, year) || !s.take('-') || !s.digits(1, 2, month) || !s.take('-') || !s.digits(1, 2, day) ||
      !s.done()) {
    return std::nullopt;
  }
  if (sign == '-') year = -year;
  if (!valid_date(year, static_cast<unsigned>(month), static_cast<unsigned>(day))) return std::nullopt;
  return PlainDate{year, static_cast<unsigned>(month), static_cast<unsigned>(day)};
}

// The instant of local 00:00:00 on a date: every candidate offset seen around that
// day is tried and kept when the local clock really reads that midnight.
std::optional<std::int64_t> local_midnight_ms(const PlainDate& date) {
  // This is the date's midnight as if local time were UTC, in seconds. The loop corrects it by a
  // local offset.
  const std::int64_t utc_midnight =
      calendar::days_from_civil(date.year, static_cast<int>(date.month), static_cast<int>(date.day)) * 86400;
  std::optional<std::int64_t> best;
  // The offset may change near this day, so it is sampled a day before, at, and a day after. At
  // two hours ahead of UTC, tm_gmtoff is 7200 and the candidate lies two hours before UTC
  // midnight.
  for (const std::int64_t probe : {utc_midnight - 86400, utc_midnight, utc_midnight + 86400}) {
    const auto probe_t = static_cast<std::time_t>(probe);
    std::tm probe_tm{};
    if (localtime_r(&probe_t, &probe_tm) == nullptr) continue;
    const std::int64_t candidate = utc_midnight - probe_tm.tm_gmtoff;
    const auto candidate_t = static_cast<std::time_t>(candidate);
    std::tm local{};
    if (localtime_r(&candidate_t, &local) == nullptr) continue;
    const bool is_midnight = local.tm_hour == 0 && local.tm_min == 0 && local.tm_sec == 0 &&
                             static_cast<std::int64_t>(local.tm_year) + 1900 == date.year &&
                             static_cast<unsigned>(local.tm_mon + 1) == date.month &&
                             static_cast<unsigned>(local.tm_mday) == date.day;
    // When clocks go back across midnight, two instants can read 00:00:00. The earlier one wins.
    if (is_midnight && (!best || candidate < *best)) best = candidate;
  }
  // If a clock change skips midnight on this date, no candidate passes and the date has no result.
  if (!best) return std::nullopt;
  return *best * 1000;
}

}  // namespace

// Milliseconds are dropped by rounding down: -1 becomes second -1, day -1 and second 86399 of that
// day, written 1969-12-31T23:59:59Z. A year outside the supported range gives an empty string.
std::string ms_to_iso(std::int64_t ms) {
  const std::int64_t seconds = floor_div(ms, 1000);
  const std::int64_t days = floor_div(seconds, 86400);
  const std::int64_t second_of_day = seconds - days * 86400;
  const calendar::CivilDate date = calendar::civil_from_days(days);
  if (date.year < kMinYear || date.year > kMaxYear) return {};
  char year_text[16];
  if (date.year >= 0 && date.year <= 9999) {
    std::snprintf(year_text, sizeof year_text, "%04lld", static_cast<long long>(date.year));
  } else {
    // Years outside 0 to 9999 carry a sign and at least four digits, such as "+12026" or "-0005".
    std::snprintf(year_text, sizeof year_text, "%+05lld", static_cast<long long>(date.year));
  }
  char out[72];  // more than the text needs: room for every width the compiler cannot rule out
  std::snprintf(out, sizeof out, "%s-%02d-%02dT%02lld:%02lld:%02lldZ", year_text, date.month, date.day,
                static_cast<long long>(second_of_day / 3600), static_cast<long long>(second_of_day / 60 % 60),
                static_cast<long long>(second_of_day % 60));
  return out;
}

// The timestamp form is tried first. A bare date names no zone, so it means midnight on this
// machine's local clock, and its result depends on the system time zone.
std::optional<std::int64_t> parse_iso_to_ms(std::string_view text) {
  const std::string_view trimmed = vantorel_storage::unicode::trim(text);
  if (auto instant = parse_rfc3339(trimmed)) return instant;
  if (auto date = parse_plain_date(trimmed)) return local_midnight_ms(*date);
  return std::nullopt;
}

}  // namespace vantorel_mcp::server
