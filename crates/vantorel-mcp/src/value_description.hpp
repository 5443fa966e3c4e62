#pragma once

#include <string>

#include "vantorel_mcp/json.hpp"

// How a decoding error names the JSON value it did not expect: "null",
// "boolean `true`", "integer `-1`", "floating point `5.0`", "string \"12\"",
// "sequence", "map". These texts reach clients inside the error messages.
namespace vantorel_mcp::detail {

std::string describe_value(const Json& value);

// Shortest round-trip decimal of a double: "5.0", "1000.0", "0.001", "1e20",
// "1.5e-7" (no "+" in exponents, ".0" on whole numbers up to 16 digits).
std::string shortest_float_text(double value);

// A string as a double-quoted literal with backslash escapes for quotes,
// backslashes, control characters and invisible code points (\u{hex}).
std::string quoted_literal(const std::string& text);

}  // namespace vantorel_mcp::detail
