// The vault's MCP HTTP bearer token file: loading, generating and replacing it
#include "vantorel_core/mcp_token.hpp"

#include <array>
#include <cstddef>
#include <span>

#include "read_text.hpp"
#include "vantorel_core/atomic_file.hpp"
#include "vantorel_core/digest.hpp"
#include "vantorel_core/path_text.hpp"
#include "vantorel_core/platform.hpp"
#include "vantorel_storage/unicode.hpp"

namespace vantorel_core::mcp_token {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kTokenBytes = 32;

vantorel_storage::Unexpected<TokenError> token_error(std::string message, std::optional<std::error_code> cause) {
  return vantorel_storage::unexpected(TokenError{std::move(message), cause});
}

}  // namespace

std::string TokenError::full_message() const {
  // A failure that is the operating-system error itself already carries its text.
  if (!cause || cause->message() == message) return message;
  return message + ": " + cause->message();
}

TokenResult<std::string> load_or_generate(const fs::path& workspace_dir) {
  if (auto text = read_text::read_utf8(workspace_dir / kTokenFile)) {
    const std::string_view token = vantorel_storage::unicode::trim(*text);
    if (!token.empty()) return std::string(token);
  }
  return regenerate(workspace_dir);
}

TokenResult<std::string> regenerate(const fs::path& workspace_dir) {
  std::array<std::byte, kTokenBytes> random{};
  if (auto error = platform::try_random_bytes(random)) return token_error("random source", error);
  const std::string token =
      digest::to_hex(std::string_view(reinterpret_cast<const char*>(random.data()), random.size()));

  std::error_code ec;
  fs::create_directories(workspace_dir, ec);
  if (ec) return token_error("mkdir " + path_text::display(workspace_dir), ec);

  // Written through a temporary file created 0600, so the token is never readable by
  // others and a reader never sees a half-written token.
  const fs::path file = workspace_dir / kTokenFile;
  auto written = atomic_file::write(file, token, atomic_file::Access::OwnerOnly);
  if (!written) {
    const auto& failure = written.error();
    if (failure.stage == atomic_file::Stage::Create) return token_error("create " + path_text::display(file), failure.code);
    return token_error(failure.code.message(), failure.code);
  }
  return token;
}

}  // namespace vantorel_core::mcp_token
