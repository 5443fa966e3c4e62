// Strict JSON reading (no duplicate keys or trailing text) and typed value checks
#include "strict_json.hpp"

#include <limits>
#include <set>
#include <vector>

#include <fmt/format.h>

namespace vantorel_core::strict_json {

using Json = nlohmann::json;

vantorel_storage::Expected<Json, std::string> parse(std::string_view text, Options options) {
  // Keys of every object still open, innermost last: a key event always belongs to
  // the innermost open object.
  std::vector<std::set<std::string>> open_objects;
  // Holds the first duplicate found; later ones do not replace it, so the message names the
  // earliest.
  std::optional<std::string> duplicate;
  auto callback = [&](int depth, Json::parse_event_t event, Json& parsed) {
    switch (event) {
      case Json::parse_event_t::object_start: open_objects.emplace_back(); break;
      case Json::parse_event_t::object_end:
        if (!open_objects.empty()) open_objects.pop_back();
        break;
      case Json::parse_event_t::key: {
        // Keys of the outermost object are reported at depth 1: in {"a": {"b": 1}}, "a" comes at
        // depth 1 and "b" at depth 2. The option therefore does not excuse duplicates in nested
        // objects.
        const bool allowed = options.allow_top_level_duplicates && depth == 1;
        // The insert has to come before the test of allowed, so that a key is recorded whether or
        // not its repetition is tolerated.
        if (!open_objects.empty() && !open_objects.back().insert(parsed.get<std::string>()).second && !allowed &&
            !duplicate) {
          duplicate = parsed.get<std::string>();
        }
        break;
      }
      default: break;
    }
    // Returning true keeps the value in the result; false would drop it. A duplicate does not stop
    // the parse, so a syntax error further on is the one reported.
    return true;
  };
  Json value;
  try {
    value = Json::parse(text.begin(), text.end(), callback, /*allow_exceptions=*/true, /*ignore_comments=*/false);
  } catch (const Json::exception& error) {
    return vantorel_storage::unexpected(std::string(error.what()));
  }
  if (duplicate) return vantorel_storage::unexpected(fmt::format("duplicate field `{}`", *duplicate));
  return value;
}

std::string type_phrase(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::object: return "a map";
    case Json::value_t::array: return "a sequence";
    // dump() adds the quotes and escapes, so the text abc appears as string "abc" in the message.
    case Json::value_t::string: return fmt::format("string {}", value.dump());
    case Json::value_t::boolean: return fmt::format("boolean `{}`", value.get<bool>() ? "true" : "false");
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return fmt::format("integer `{}`", value.dump());
    case Json::value_t::number_float: return fmt::format("floating point `{}`", value.dump());
    default: return "a value";
  }
}

std::string invalid_type(const Json& value, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", type_phrase(value), expected);
}

// The unsigned test comes first because is_number_integer() is true for unsigned values as well.
// The parser stores non-negative integers as unsigned, so the signed branch sees negative numbers
// from files and signed values built in code. 4294967295 is returned, 4294967296 and -1 are not.
std::optional<std::uint32_t> as_u32(const Json& value) {
  if (value.is_number_unsigned()) {
    const auto n = value.get<std::uint64_t>();
    if (n <= std::numeric_limits<std::uint32_t>::max()) return static_cast<std::uint32_t>(n);
  } else if (value.is_number_integer()) {
    const auto n = value.get<std::int64_t>();
    if (n >= 0 && n <= std::numeric_limits<std::uint32_t>::max()) return static_cast<std::uint32_t>(n);
  }
  return std::nullopt;
}

// An unsigned value is compared with the signed maximum before the cast: 9223372036854775807
// passes, while 9223372036854775808 would turn negative and gives nothing instead. Signed values
// fit as they are.
std::optional<std::int64_t> as_i64(const Json& value) {
  if (value.is_number_unsigned()) {
    const auto n = value.get<std::uint64_t>();
    if (n <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return static_cast<std::int64_t>(n);
  } else if (value.is_number_integer()) {
    return value.get<std::int64_t>();
  }
  return std::nullopt;
}

}  // namespace vantorel_core::strict_json
