// Reading the numeric socket address given to "--http"
#include "vantorel_mcp/socket_address.hpp"

#include <array>
#include <cstdint>
#include <optional>

namespace vantorel_mcp {

namespace {

namespace ip = boost::asio::ip;

// Converts between numeric "host:port" text and TCP endpoints without looking up any names. A
// leading bracket selects the IPv6 form and anything else is read as IPv4. The helpers signal
// failure with nullopt, and parse_socket_address turns each such failure into this one message.
// format_socket_address writes the same notation, with a numeric scope that the parser can read
// back.
constexpr const char* kSyntaxError = "invalid socket address syntax";

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Decimal digits only, within max; leading zeros allowed only when `allow_zero_prefix`.
std::optional<std::uint64_t> parse_decimal(std::string_view text, std::uint64_t max, bool allow_zero_prefix) {
  // Ten digits are enough for the largest scope, 4294967295, and cannot overflow the 64-bit sum.
  // The limit counts leading zeros too, so eleven digits are refused whatever their value.
  if (text.empty() || text.size() > 10) return std::nullopt;
  if (!allow_zero_prefix && text.size() > 1 && text[0] == '0') return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (!is_digit(c)) return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (value > max) return std::nullopt;
  return value;
}

// Four decimal octets; no leading zeros (they would read as octal elsewhere).
std::optional<ip::address_v4> parse_ipv4(std::string_view text) {
  std::array<unsigned char, 4> bytes{};
  for (std::size_t i = 0; i < 4; ++i) {
    const std::size_t dot = text.find('.');
    // The fourth part takes all the remaining text. For "1.2.3.4.5" it is "4.5", which fails on
    // the dot.
    const std::string_view part = i < 3 ? text.substr(0, dot) : text;
    if (i < 3 && dot == std::string_view::npos) return std::nullopt;
    if (part.size() > 3) return std::nullopt;
    const auto octet = parse_decimal(part, 255, false);
    if (!octet) return std::nullopt;
    bytes[i] = static_cast<unsigned char>(*octet);
    if (i < 3) text.remove_prefix(dot + 1);
  }
  return ip::address_v4(bytes);
}

// The character filter runs before the library parser and refuses '%', so a scope can come only
// from the caller's own zone handling.
std::optional<ip::address_v6> parse_ipv6(std::string_view text) {
  if (text.empty()) return std::nullopt;
  for (char c : text) {
    const bool ok = is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' || c == '.';
    if (!ok) return std::nullopt;
  }
  boost::system::error_code ec;
  const auto address = ip::make_address_v6(std::string(text), ec);
  if (ec) return std::nullopt;
  return address;
}

// Leading zeros are accepted, so "08080" means 8080. Port 0 is valid, but empty text is not.
std::optional<std::uint16_t> parse_port(std::string_view text) {
  const auto port = parse_decimal(text, 65535, true);
  if (!port) return std::nullopt;
  return static_cast<std::uint16_t>(*port);
}

}  // namespace

vantorel_storage::Expected<ip::tcp::endpoint, std::string> parse_socket_address(std::string_view text) {
  const auto fail = [] { return vantorel_storage::unexpected(std::string(kSyntaxError)); };
  if (!text.empty() && text.front() == '[') {
    // In "[::1]:80" the bracket closes at index 4, the address is the three characters before it
    // and the port starts at index 6.
    const std::size_t close = text.find(']');
    if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':') return fail();
    std::string_view inside = text.substr(1, close - 1);
    std::uint32_t scope = 0;
    if (const std::size_t percent = inside.find('%'); percent != std::string_view::npos) {
      // Zones must be numbers: "fe80::1%2" gives scope 2, while an interface name or nothing after
      // '%' is refused.
      const auto zone = parse_decimal(inside.substr(percent + 1), 0xFFFFFFFFu, true);
      if (!zone) return fail();
      scope = static_cast<std::uint32_t>(*zone);
      inside = inside.substr(0, percent);
    }
    auto address = parse_ipv6(inside);
    const auto port = parse_port(text.substr(close + 2));
    if (!address || !port) return fail();
    address->scope_id(scope);
    return ip::tcp::endpoint(*address, *port);
  }
  // An IPv6 address without brackets also gets here. "::1:80" splits into "::1" and "80", and the
  // host then fails as IPv4.
  const std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos) return fail();
  const auto address = parse_ipv4(text.substr(0, colon));
  const auto port = parse_port(text.substr(colon + 1));
  if (!address || !port) return fail();
  return ip::tcp::endpoint(*address, *port);
}

std::string format_socket_address(const ip::tcp::endpoint& endpoint) {
  const auto address = endpoint.address();
  if (address.is_v4()) return address.to_string() + ":" + std::to_string(endpoint.port());
  auto v6 = address.to_v6();
  const auto scope = v6.scope_id();
  // With the scope left in, to_string may append its own suffix, possibly an interface name that
  // the parser would refuse. Only the local copy is changed.
  v6.scope_id(0);
  std::string out = "[" + v6.to_string();
  if (scope != 0) out += "%" + std::to_string(scope);
  return out + "]:" + std::to_string(endpoint.port());
}

}  // namespace vantorel_mcp
