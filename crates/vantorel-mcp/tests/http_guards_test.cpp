// Tests of the HTTP checks: socket addresses, bearer tokens and the Origin policy
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "vantorel_mcp/http_guards.hpp"
#include "vantorel_mcp/socket_address.hpp"

namespace vantorel_mcp {
namespace {

// Lists accepted and refused inputs for the checks made on an address to listen on, an
// Authorization header and an Origin header. The functions are called directly, without a server
// or a connection. The refused lists hold near misses of the accepted ones, so loosening a rule
// shows up as a named input.
TEST(SocketAddress, AcceptsNumericAddressesOnly) {
  // Each input stands beside the form it is printed in: the long [0:0:0:0:0:0:0:1] comes back as
  // [::1]. A numeric scope such as %2 is accepted and kept.
  const std::pair<const char*, const char*> accepted[] = {
      {"127.0.0.1:8787", "127.0.0.1:8787"},
      {"0.0.0.0:8787", "0.0.0.0:8787"},
      {"127.0.0.1:0", "127.0.0.1:0"},
      {"255.255.255.255:65535", "255.255.255.255:65535"},
      {"[::1]:9000", "[::1]:9000"},
      {"[::]:80", "[::]:80"},
      {"[0:0:0:0:0:0:0:1]:80", "[::1]:80"},
      {"[fe80::1%2]:80", "[fe80::1%2]:80"},
      {"[::ffff:127.0.0.1]:80", "[::ffff:127.0.0.1]:80"},
  };
  for (const auto& [text, standard] : accepted) {
    const auto endpoint = parse_socket_address(text);
    ASSERT_TRUE(endpoint) << text;
    EXPECT_EQ(format_socket_address(*endpoint), standard) << text;
  }
  // Host names aren't looked up, the port is required and must fit 16 bits, IPv6 needs brackets,
  // and blanks, leading zeros or short forms such as 127.1 don't parse. One message covers them
  // all.
  for (const char* text : {"8787", "localhost:8787", "example.com:80", "127.0.0.1", "127.0.0.1:", "127.0.0.1:65536",
                           "127.0.0.1:-1", "127.0.0.01:80", "127.0.0.1.1:80", "127.1:80", " 127.0.0.1:80",
                           "127.0.0.1:80 ", "::1:80", "[::1]", "[::1]80", "[fe80::1%eth0]:80", "[]:80", "[::1]:x",
                           ""}) {
    const auto endpoint = parse_socket_address(text);
    ASSERT_FALSE(endpoint) << text;
    EXPECT_EQ(endpoint.error(), "invalid socket address syntax");
  }
}

TEST(BearerToken, OnlyTheExactSchemeAndTokenPass) {
  const std::string token(64, 'a');
  EXPECT_EQ(kUnauthorizedBody.size(), 48u);
  EXPECT_TRUE(bearer_token_accepted("Bearer " + token, token));
  // No header and an empty header are separate cases. The scheme is case-sensitive, exactly one
  // space follows it, and nothing is trimmed from the token.
  const std::optional<std::string> refused[] = {
      std::nullopt,
      "",
      "Bearer",
      "Bearer ",
      "bearer " + token,
      "BEARER " + token,
      "Bearer  " + token,
      "Bearer\t" + token,
      "Basic " + token,
      "Bearer " + token + " ",
      "Bearer " + token.substr(1),
      "Bearer " + token.substr(0, 63) + "b",
      "Bearer " + std::string("\x80") + token.substr(1),
      "Bearer " + token + "\x01",
  };
  for (const auto& value : refused) {
    // The view points into the table's string, which outlives the call.
    const std::optional<std::string_view> header = value ? std::optional<std::string_view>(*value) : std::nullopt;
    EXPECT_FALSE(bearer_token_accepted(header, token)) << (value ? *value : "(none)");
  }
}

TEST(OriginPolicy, LoopbackHostsOnly) {
  for (const char* origin : {"http://localhost", "http://localhost:3000", "https://LOCALHOST:1", "http://app.localhost:5",
                             "http://127.0.0.1:8787", "http://127.1.2.3", "http://[::1]:8787", "vscode-webview://localhost"}) {
    EXPECT_TRUE(origin_allowed(origin)) << origin;
  }
  // "localhost" has to be the last label of the name, so localhost.example.com is refused. So are
  // a user part before the host, a missing scheme and an unclosed bracket.
  for (const char* origin : {"null", "http://example.com", "http://localhost.example.com", "http://evil.localhost.com",
                             "http://10.0.0.5:8787", "http://0.0.0.0:8787", "http://[::ffff:127.0.0.1]",
                             "http://user@localhost", "localhost", "http://", "http://[::1"}) {
    EXPECT_FALSE(origin_allowed(origin)) << origin;
  }
}

}  // namespace
}  // namespace vantorel_mcp
