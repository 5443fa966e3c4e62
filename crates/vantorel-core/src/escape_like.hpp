#pragma once

#include <string>
#include <string_view>

namespace vantorel_core {

// Text for use inside a SQL LIKE pattern declared with ESCAPE '\': a backslash goes
// before every "%", "_" and "\". The caller adds its own wildcards around the result.
std::string escape_like(std::string_view text);

}  // namespace vantorel_core
