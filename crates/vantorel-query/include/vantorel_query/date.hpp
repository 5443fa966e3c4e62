#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "vantorel_storage/expected.hpp"

namespace vantorel_query {

// A calendar date "YYYY-MM-DD" (surrounding white space allowed) → milliseconds since
// the Unix epoch at the start of that day in the machine's local time zone. Where the
// clock was set back across midnight the earlier midnight counts; where it jumped over
// midnight, the first instant of the day. Fails with "日付は YYYY-MM-DD 形式: '<text>'".
vantorel_storage::Expected<std::int64_t, std::string> parse_date_ms(std::string_view text);

}  // namespace vantorel_query
