#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "vantorel_core/notes_filter.hpp"

// Date filters of the listing and search tools.
namespace vantorel_mcp::server {

// A lower bound ("since"): the instant the text names; a plain date is local midnight
// at the start of that day. None when the text is neither form.
std::optional<std::int64_t> since_bound_ms(std::string_view text);

// An upper bound ("until"), inclusive: a date-time is taken as given; a plain date
// means the whole local day, so the bound is the last millisecond before the next
// local midnight. None when the text is neither form.
std::optional<std::int64_t> until_bound_ms(std::string_view text);

// Sets the filter's time bounds from the arguments' four date texts; a text that reads
// as neither form sets no bound.
template <class Args>
void set_date_bounds(vantorel_core::notes::NoteFilter& filter, const Args& args) {
  if (args.updated_since) filter.updated_since = since_bound_ms(*args.updated_since);
  if (args.updated_until) filter.updated_until = until_bound_ms(*args.updated_until);
  if (args.created_since) filter.created_since = since_bound_ms(*args.created_since);
  if (args.created_until) filter.created_until = until_bound_ms(*args.created_until);
}

}  // namespace vantorel_mcp::server
