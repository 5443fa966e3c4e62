// Date bounds ("since", "until") of the listing and search tools
#include "tools/listing_dates.hpp"

#include <cstdio>
#include <ctime>
#include <string>

#include "vantorel_mcp/note_records.hpp"
#include "vantorel_storage/unicode.hpp"

namespace vantorel_mcp::server {

namespace {

constexpr std::int64_t kDayMs = 86'400'000;

// Every RFC 3339 date-time has a time of day; a plain date has no ':'.
bool is_plain_date(std::string_view text) {
  return vantorel_storage::unicode::trim(text).find(':') == std::string_view::npos;
}

// Local midnight at the start of the day after the one that begins at `day_start_ms`.
std::optional<std::int64_t> next_local_midnight(std::int64_t day_start_ms) {
  // 36 hours on lies inside the next local day whatever the clock changes (days last
  // 23 to 25 hours).
  const auto probe = static_cast<std::time_t>(day_start_ms / 1000 + 36 * 3600);
  std::tm local{};
  if (localtime_r(&probe, &local) == nullptr) return std::nullopt;
  char date[32];
  std::snprintf(date, sizeof date, "%lld-%02d-%02d", static_cast<long long>(local.tm_year) + 1900, local.tm_mon + 1,
                local.tm_mday);
  return parse_iso_to_ms(date);
}

}  // namespace

std::optional<std::int64_t> since_bound_ms(std::string_view text) { return parse_iso_to_ms(text); }

std::optional<std::int64_t> until_bound_ms(std::string_view text) {
  const auto start = parse_iso_to_ms(text);
  if (!start || !is_plain_date(text)) return start;
  // When the next midnight is skipped by a clock change, the day still ends 24 hours on.
  const auto next = next_local_midnight(*start);
  return (next ? *next : *start + kDayMs) - 1;
}

}  // namespace vantorel_mcp::server
