#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vantorel_query::detail {

// Splits a query into terms at Unicode white space outside double quotes. Quotes are
// dropped and glue what they enclose to the term; '""' alone is one empty term; an
// unclosed quote runs to the end.
std::vector<std::string> tokenize(std::string_view text);

}  // namespace vantorel_query::detail
