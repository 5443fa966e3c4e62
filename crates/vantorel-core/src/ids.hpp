#pragma once

#include <cstdint>
#include <string>

// 26-character time-sortable identifiers for notes and chunks: 48 bits of Unix
// milliseconds followed by 80 random bits, in upper-case Crockford base-32.
namespace vantorel_core::ids {

std::string new_id();
// The same layout for a given time and random part (tests, reproducible fixtures).
std::string format_id(std::uint64_t unix_ms, const unsigned char (&random)[10]);

}  // namespace vantorel_core::ids
