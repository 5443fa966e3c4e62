#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "vantorel_core/error.hpp"
#include "vantorel_core/sqlite.hpp"

// The vault's own settings and bookkeeping in the table app_meta, one row per key.
namespace vantorel_core::db::app_meta {

inline constexpr std::string_view kChunkerVersion = "chunker_version";
inline constexpr std::string_view kFtsBackfilled = "fts_backfilled";
inline constexpr std::string_view kImageBasenamesFp = "image_basenames_fp";
inline constexpr std::string_view kSemanticThreshold = "semantic_threshold";

// The value of a key; none when the row is missing.
Result<std::optional<std::string>> get(Connection& conn, std::string_view key);
// One upsert that sets value and updated_at (now, ms) together.
Result<void> set(Connection& conn, std::string_view key, std::string_view value);
Result<void> set(Connection& conn, std::string_view key, std::string_view value, std::int64_t updated_at_ms);

}  // namespace vantorel_core::db::app_meta
