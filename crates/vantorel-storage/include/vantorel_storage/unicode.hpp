#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Unicode helpers on UTF-8 text, shared by every library. Counts are in Unicode
// scalar values; malformed bytes are treated as U+FFFD one byte at a time so that
// no input can make a loop stall or read out of bounds.
namespace vantorel_storage::unicode {

inline constexpr char32_t kReplacement = 0xFFFD;

// Decodes the code point at text[pos]; advances pos past it (at least one byte).
char32_t decode_at(std::string_view text, std::size_t& pos);
// Appends the UTF-8 form of a scalar value.
void append_utf8(std::string& out, char32_t cp);

bool is_valid_utf8(std::string_view text);
std::size_t scalar_count(std::string_view text);
// The longest prefix holding at most `count` scalar values (cut at a character boundary).
std::string_view prefix_scalars(std::string_view text, std::size_t count);

// Unicode properties (ICU): White_Space, Alphabetic, numeric (general category N*).
bool is_white_space(char32_t cp);
bool is_alphabetic(char32_t cp);
bool is_numeric(char32_t cp);
bool is_alphanumeric(char32_t cp);

// Trims Unicode White_Space at both ends / at one end.
std::string_view trim(std::string_view text);
std::string_view trim_start(std::string_view text);
std::string_view trim_end(std::string_view text);

// Number of words separated by runs of Unicode whitespace.
std::size_t word_count(std::string_view text);

// Full Unicode lower-casing (root locale).
std::string to_lower(std::string_view text);
// Lower-cases A-Z only, every other byte kept: for keywords and names that are
// compared without regard to ASCII case.
std::string ascii_lower(std::string_view text);
// Normalisation forms.
std::string to_nfc(std::string_view text);
std::string to_nfd(std::string_view text);
bool is_nfc(std::string_view text);

}  // namespace vantorel_storage::unicode
