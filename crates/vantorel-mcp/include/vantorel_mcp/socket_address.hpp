#pragma once

#include <string>
#include <string_view>

#include <boost/asio/ip/tcp.hpp>

#include "vantorel_storage/expected.hpp"

namespace vantorel_mcp {

// A socket address written as an IPv4 address with a port ("127.0.0.1:8787") or an
// IPv6 address in brackets with a port ("[::1]:8787", optionally "[fe80::1%2]:8787"
// with a numeric zone). Host names are not accepted. The error text is the parser's
// message, "invalid socket address syntax".
vantorel_storage::Expected<boost::asio::ip::tcp::endpoint, std::string> parse_socket_address(std::string_view text);

// The standard text form: "127.0.0.1:8787", "[::1]:9000", "[fe80::1%2]:80".
std::string format_socket_address(const boost::asio::ip::tcp::endpoint& endpoint);

}  // namespace vantorel_mcp
