#pragma once

#include <string>
#include <string_view>

// Line diffs of note versions in the unified format.
namespace vantorel_mcp::server {

// The unified diff of two texts compared line by line (a line keeps its "\n"; a last
// line without one differs from the same line with it): the header lines "--- " +
// `label_a` and "+++ " + `label_b`, then hunks with 3 lines of context, hunks closer
// than that merged, and "\ No newline at end of file" after a last line without a
// line feed. Equal texts give the empty text, without a header.
std::string unified_diff(std::string_view old_text, std::string_view new_text, std::string_view label_a,
                         std::string_view label_b);

}  // namespace vantorel_mcp::server
