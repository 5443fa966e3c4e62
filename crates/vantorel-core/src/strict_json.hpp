#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "vantorel_storage/expected.hpp"

// Reading JSON files whose records are strict: a syntax error, trailing text or a key
// given twice in one object makes the whole file invalid. The message of a failure is
// the reader's own text.
namespace vantorel_core::strict_json {

struct Options {
  // Maps keyed by outside names (Obsidian command ids) take the later of two equal keys.
  bool allow_top_level_duplicates = false;
};

vantorel_storage::Expected<nlohmann::json, std::string> parse(std::string_view text, Options options = {});

// The JSON type name used in messages ("a string", "null", ...).
std::string type_phrase(const nlohmann::json& value);
// "invalid type: <phrase>, expected <expected>".
std::string invalid_type(const nlohmann::json& value, std::string_view expected);

// Integers of a given range; floats and out-of-range values give nothing.
std::optional<std::uint32_t> as_u32(const nlohmann::json& value);
std::optional<std::int64_t> as_i64(const nlohmann::json& value);

}  // namespace vantorel_core::strict_json
