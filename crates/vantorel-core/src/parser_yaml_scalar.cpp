// Note parser step: YAML plain scalars typed as the YAML core schema types them
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "parser_internal.hpp"

namespace vantorel_core::parser::detail {

namespace {

using Json = nlohmann::ordered_json;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool all_of(std::string_view text, bool (*predicate)(char)) {
  if (text.empty()) return false;
  for (char c : text) {
    if (!predicate(c)) return false;
  }
  return true;
}

bool is_octal_digit(char c) { return c >= '0' && c <= '7'; }
bool is_hex_digit(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// [-+]? ( \. [0-9]+ | [0-9]+ ( \. [0-9]* )? ) ( [eE] [-+]? [0-9]+ )?
bool is_core_float(std::string_view text) {
  std::size_t pos = 0;
  const auto digits = [&] {
    const std::size_t start = pos;
    while (pos < text.size() && is_digit(text[pos])) ++pos;
    return pos - start;
  };
  if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) ++pos;
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    if (digits() == 0) return false;
  } else {
    if (digits() == 0) return false;
    if (pos < text.size() && text[pos] == '.') {
      ++pos;
      digits();
    }
  }
  if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
    ++pos;
    if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) ++pos;
    if (digits() == 0) return false;
  }
  return pos == text.size();
}

std::optional<Json> read_unsigned(std::string_view digits, int base, bool negative) {
  std::uint64_t magnitude = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude, base);
  if (error != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
  if (!negative) {
    if (magnitude <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return Json(static_cast<std::int64_t>(magnitude));
    }
    return Json(magnitude);
  }
  if (magnitude <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1) {
    return Json(static_cast<std::int64_t>(0 - magnitude));
  }
  return std::nullopt;
}

// Out-of-range values (1e999) have no JSON number either and come out as null.
Json read_double(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size() || !std::isfinite(value)) {
    return nullptr;
  }
  return value;
}

// A plain scalar typed by the YAML 1.2 core schema (nulls are typed by the reader).
Json core_scalar(const std::string& text) {
  const std::string_view t = text;
  if (t == "true" || t == "True" || t == "TRUE") return true;
  if (t == "false" || t == "False" || t == "FALSE") return false;
  if (t.starts_with("0o") && all_of(t.substr(2), is_octal_digit)) {
    if (auto value = read_unsigned(t.substr(2), 8, false)) return *value;
    return to_valid_utf8(text);
  }
  if (t.starts_with("0x") && all_of(t.substr(2), is_hex_digit)) {
    if (auto value = read_unsigned(t.substr(2), 16, false)) return *value;
    return to_valid_utf8(text);
  }
  const bool signed_ = !t.empty() && (t.front() == '-' || t.front() == '+');
  if (all_of(signed_ ? t.substr(1) : t, is_digit)) {
    if (auto value = read_unsigned(signed_ ? t.substr(1) : t, 10, t.front() == '-')) return *value;
    return read_double(t);  // an integer too large for 64 bits
  }
  if (is_core_float(t)) return read_double(t);
  const std::string_view unsigned_ = signed_ ? t.substr(1) : t;
  if (unsigned_ == ".inf" || unsigned_ == ".Inf" || unsigned_ == ".INF" || t == ".nan" ||
      t == ".NaN" || t == ".NAN") {
    return nullptr;  // JSON has no infinities or NaN
  }
  return to_valid_utf8(text);
}

// "?" marks a plain scalar without a tag; "!" a quoted one.
bool is_plain_tag(const std::string& tag) {
  return tag == "?" || tag == "tag:yaml.org,2002:int" || tag == "tag:yaml.org,2002:float" ||
         tag == "tag:yaml.org,2002:bool" || tag == "tag:yaml.org,2002:null";
}

}  // namespace

Json yaml_scalar(const std::string& tag, const std::string& text) {
  // A quoted scalar, or one tagged as a string or with a tag of its own, stays text.
  return is_plain_tag(tag) ? core_scalar(text) : Json(to_valid_utf8(text));
}

}  // namespace vantorel_core::parser::detail
