#pragma once

#include <optional>
#include <string_view>

// The checks every HTTP request passes before it reaches the MCP service.
namespace vantorel_mcp {

// The body of every 401 answer, sent as is ("<token>" included): 48 bytes.
inline constexpr std::string_view kUnauthorizedBody = "unauthorized: send Authorization: Bearer <token>";

// True when the first Authorization header carries exactly "Bearer " followed by
// the token. The value must hold only tab and visible ASCII; the token part must
// have the token's length and is compared over all bytes, in time independent of
// where a difference lies.
bool bearer_token_accepted(std::optional<std::string_view> first_authorization, std::string_view token);

// Browsers send Origin; a page served from another host must not drive the server
// through the user's browser (DNS rebinding). Accepted: no Origin header at all, or
// an origin whose host is "localhost" (or a name under ".localhost"), an address in
// 127.0.0.0/8, or ::1.
bool origin_allowed(std::string_view origin);

}  // namespace vantorel_mcp
