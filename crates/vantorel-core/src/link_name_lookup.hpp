// Resolves a few link names with indexed look-ups, giving the answers of the full
// resolution pass's lookup tables without reading every note.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "vantorel_core/error.hpp"
#include "vantorel_core/sqlite.hpp"

namespace vantorel_core::indexer::link_name_lookup {

// Up to this many distinct names, look-ups beat one pass over the notes table.
inline constexpr std::size_t kMostNames = 64;

// The note id each name resolves to (names that name no note are left out). `names` are
// distinct and non-empty link names; lower_of maps each to its Unicode lower-case form.
Result<std::unordered_map<std::string_view, std::string>> resolve_names(
    db::Connection& conn, std::span<const std::string_view> names,
    const std::unordered_map<std::string_view, const std::string*>& lower_of);

}  // namespace vantorel_core::indexer::link_name_lookup
