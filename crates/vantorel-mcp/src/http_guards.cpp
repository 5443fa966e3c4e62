// HTTP transport: the bearer-token and Origin checks every request passes before the service
#include "vantorel_mcp/http_guards.hpp"

#include <string>

#include <boost/asio/ip/address.hpp>

#include "vantorel_storage/unicode.hpp"

namespace vantorel_mcp {

// Judges a request by its header text alone: one function compares a bearer token, the other
// accepts origins that name the local machine. Both keep no state and answer false for text they
// cannot parse.
bool bearer_token_accepted(std::optional<std::string_view> first_authorization, std::string_view token) {
  if (!first_authorization) return false;
  const std::string_view value = *first_authorization;
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte != '\t' && (byte < 0x20 || byte > 0x7E)) return false;
  }
  constexpr std::string_view kScheme = "Bearer ";
  // The match is case-sensitive with one space; a second space would count as part of the token.
  if (!value.starts_with(kScheme)) return false;
  const std::string_view presented = value.substr(kScheme.size());
  if (presented.size() != token.size()) return false;
  // Constant time: every byte pair is looked at, whatever differs first.
  volatile unsigned char difference = 0;
  for (std::size_t i = 0; i < token.size(); ++i) {
    difference = difference | static_cast<unsigned char>(presented[i] ^ token[i]);
  }
  return difference == 0;
}

bool origin_allowed(std::string_view origin) {
  const std::size_t scheme_end = origin.find("://");
  if (scheme_end == std::string_view::npos) return false;  // "null" and other opaque origins
  std::string_view authority = origin.substr(scheme_end + 3);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (authority.find('@') != std::string_view::npos) return false;

  std::string_view host;
  if (!authority.empty() && authority.front() == '[') {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return false;
    // "[::1]:8787" gives "::1"; the colon rule below would leave just "[".
    host = authority.substr(1, close - 1);
  } else {
    host = authority.substr(0, authority.find(':'));
  }
  const std::string name = vantorel_storage::unicode::ascii_lower(host);
  // ".localhost" has 10 characters, so at least one must stand before it.
  if (name == "localhost" || (name.size() > 10 && name.ends_with(".localhost"))) return true;

  boost::system::error_code ec;
  const auto address = boost::asio::ip::make_address(name, ec);
  if (ec) return false;
  if (address.is_v4()) return address.to_v4().to_bytes()[0] == 127;
  return address.to_v6().is_loopback();
}

}  // namespace vantorel_mcp
