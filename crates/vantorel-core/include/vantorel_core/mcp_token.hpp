#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "vantorel_storage/expected.hpp"

// The MCP HTTP bearer token of one vault, kept in the workspace file "mcp_http_token"
// (mode 0600). The token is a secret: nothing here logs or prints it.
namespace vantorel_core::mcp_token {

inline constexpr char kTokenFile[] = "mcp_http_token";

// A failure with a message and, where the operating system reported one, its error.
struct TokenError {
  std::string message;
  std::optional<std::error_code> cause;

  // The message followed by the cause's text, for logs and error records.
  std::string full_message() const;
};

template <class T>
using TokenResult = vantorel_storage::Expected<T, TokenError>;

// The stored token (trimmed), or a new one when the file is missing, unreadable,
// not UTF-8 or blank.
TokenResult<std::string> load_or_generate(const std::filesystem::path& workspace_dir);

// Draws a new token of 64 lower-case hexadecimal digits (256 random bits) and stores it.
TokenResult<std::string> regenerate(const std::filesystem::path& workspace_dir);

}  // namespace vantorel_core::mcp_token
