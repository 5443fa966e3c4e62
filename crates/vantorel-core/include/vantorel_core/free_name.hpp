#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <system_error>

#include "vantorel_storage/expected.hpp"

// Free names for new entries: "Ideas.md" is taken, so "Ideas 2.md", then "Ideas 3.md".
// Shared by every step that creates or moves a note without replacing anything.
namespace vantorel_core::free_name {

inline constexpr int kFirstNumber = 2;
inline constexpr int kLastNumber = 999;

// "<stem> <n><ext>": the number goes before the extension of the last segment only (a
// dot in a folder name is no extension); a name without extension gets it at the end.
std::string numbered(std::string_view rel, int n);

// Tries `rel`, then numbered(rel, n) for n from 2 to 999: `place` puts the entry at a
// candidate without replacing anything and answers EEXIST when the name is taken. Returns
// the candidate placed, or the first failure other than EEXIST; EEXIST when every
// candidate is taken. Unlike a check before the write, two callers racing for one name
// each end up with their own.
vantorel_storage::Expected<std::string, std::error_code> place_at_free_name(
    std::string_view rel, const std::function<std::error_code(const std::string&)>& place);

}  // namespace vantorel_core::free_name
