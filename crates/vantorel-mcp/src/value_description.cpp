// How decoding errors name the JSON value they did not expect
#include "value_description.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string_view>

#include <unicode/uchar.h>

#include "vantorel_storage/unicode.hpp"

namespace vantorel_mcp::detail {

namespace {

// Code points written as \u{hex}: control, format, unassigned, private-use and
// surrogate code points, separators other than the ASCII space, and combining
// marks (which would otherwise attach to the preceding quote or character).
bool needs_unicode_escape(char32_t cp) {
  if (cp < 0x20 || cp == 0x7F) return true;
  // Printable ASCII leaves here, including the space, which the separator case below would
  // otherwise escape. Quote and backslash never arrive, since quoted_literal handles them first.
  if (cp < 0x7F) return false;
  if (u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_GRAPHEME_EXTEND)) return true;
  switch (u_charType(static_cast<UChar32>(cp))) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_SPACE_SEPARATOR:
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string shortest_float_text(double value) {
  // NaN and infinities have no digits or exponent, so they must leave before the parsing below,
  // which relies on finding an 'e'.
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  std::string out;
  // The sign bit is tested instead of value < 0, so negative zero comes out as "-0.0". Everything
  // below works on a non-negative value.
  if (std::signbit(value)) {
    out.push_back('-');
    value = -value;
  }
  if (value == 0.0) return out + "0.0";

  // Shortest digits d1d2...dn and exponent e with value = d1.d2...dn × 10^e.
  char buf[64];
  // Without a precision argument to_chars gives the fewest digits that read back as the same
  // double; 1000 becomes "1e+03".
  const auto result = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  const std::string_view sci(buf, static_cast<std::size_t>(result.ptr - buf));
  const std::size_t e_pos = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e_pos)) {
    if (c != '.') digits.push_back(c);
  }
  int exponent = 0;
  // std::from_chars accepts a minus sign but no plus, so a '+' after the 'e' is skipped by hand.
  std::from_chars(sci.data() + e_pos + 1 + (sci[e_pos + 1] == '+' ? 1 : 0), sci.data() + sci.size(), exponent);

  const int length = static_cast<int>(digits.size());
  const int kk = exponent + 1;  // 10^(kk-1) <= value < 10^kk
  // k counts the zeros missing between the last digit and the decimal point; a negative k means
  // that some digits belong behind the point.
  const int k = kk - length;
  // 1000 has the digit "1" and exponent 3, so kk is 4, k is 3 and the text is "1000.0". 1e16 has
  // kk 17 and falls through to the exponent form.
  if (k >= 0 && kk <= 16) {
    out += digits;
    out.append(static_cast<std::size_t>(k), '0');
    out += ".0";
  } else if (kk > 0 && kk <= 16) {
    // 12.5 has the digits "125" and kk 2, which puts the point after "12".
    out += digits.substr(0, static_cast<std::size_t>(kk));
    out.push_back('.');
    out += digits.substr(static_cast<std::size_t>(kk));
  } else if (kk > -5 && kk <= 0) {
    // 0.001 has exponent -3 and kk -2, hence two zeros after "0.". The smallest power of ten
    // written this way is 0.00001, with kk -4.
    out += "0.";
    out.append(static_cast<std::size_t>(-kk), '0');
    out += digits;
  } else {
    // 1.5e-7 has the digits "15" and kk -6, and kk - 1 gives the exponent back; a single digit
    // gets no point, as in "1e20".
    out.push_back(digits[0]);
    if (length > 1) {
      out.push_back('.');
      out += digits.substr(1);
    }
    out.push_back('e');
    out += std::to_string(kk - 1);
  }
  return out;
}

std::string quoted_literal(const std::string& text) {
  std::string out = "\"";
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    // decode_at moves pos past the code point, so start and pos enclose its original bytes. The
    // continue statements below go on with the while loop.
    const char32_t cp = vantorel_storage::unicode::decode_at(text, pos);
    switch (cp) {
      case U'\0': out += "\\0"; continue;
      case U'\t': out += "\\t"; continue;
      case U'\r': out += "\\r"; continue;
      case U'\n': out += "\\n"; continue;
      case U'\\': out += "\\\\"; continue;
      case U'"': out += "\\\""; continue;
      default: break;
    }
    if (needs_unicode_escape(cp)) {
      char hex[16];
      std::snprintf(hex, sizeof hex, "\\u{%x}", static_cast<unsigned>(cp));
      out += hex;
    } else {
      out.append(text, start, pos - start);
    }
  }
  out.push_back('"');
  return out;
}

std::string describe_value(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    case Json::value_t::number_integer: return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    // Kept apart from the signed case because values above the int64 range would not survive being
    // read as signed.
    case Json::value_t::number_unsigned: return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case Json::value_t::number_float: return "floating point `" + shortest_float_text(value.get<double>()) + "`";
    case Json::value_t::string: return "string " + quoted_literal(value.get_ref<const std::string&>());
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    default: return "unknown value";
  }
}

}  // namespace vantorel_mcp::detail
