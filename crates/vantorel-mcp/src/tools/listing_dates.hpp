#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// Date filters of the listing and search tools.
namespace vantorel_mcp::server {

// A lower bound ("since"): the instant the text names; a plain date is local midnight
// at the start of that day. None when the text is neither form.
std::optional<std::int64_t> since_bound_ms(std::string_view text);

// An upper bound ("until"), inclusive: a date-time is taken as given; a plain date
// means the whole local day, so the bound is the last millisecond before the next
// local midnight. None when the text is neither form.
std::optional<std::int64_t> until_bound_ms(std::string_view text);

}  // namespace vantorel_mcp::server
