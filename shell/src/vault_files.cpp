// Serving vault files to the page: real paths are compared, so links cannot lead out.
#include "vantorel_lib/vault_files.hpp"

#include <fstream>
#include <sstream>

#include "vantorel_lib/vault_root.hpp"

namespace vantorel_lib::vault_files {
namespace fs = std::filesystem;

frontend::AssetResponse serve_from(const std::optional<fs::path>& vault_root, std::string_view raw_path) {
  const frontend::AssetResponse refused{403, "text/plain", "forbidden", std::nullopt};
  if (!vault_root) return refused;
  std::string decoded = frontend::percent_decode(raw_path);
  // "asset://localhost/%2Fhome%2F…" arrives as "//home/…" or "/home/…".
  while (decoded.starts_with("//")) decoded.erase(0, 1);
  std::error_code error;
  const fs::path real = fs::canonical(decoded, error);
  if (error) return {404, "text/plain", "not found", std::nullopt};
  const fs::path root = fs::canonical(*vault_root, error);
  if (error) return refused;
  const auto relative = real.lexically_relative(root);
  if (relative.empty() || *relative.begin() == "..") return refused;
  std::ifstream in(real, std::ios::binary);
  if (!in || fs::is_directory(real)) return {404, "text/plain", "not found", std::nullopt};
  std::ostringstream bytes;
  bytes << in.rdbuf();
  frontend::AssetResponse response;
  response.body = bytes.str();
  response.content_type = frontend::content_type_for(real.filename().string(), response.body);
  return response;
}

frontend::AssetResponse serve(const state::AppState* state, std::string_view raw_path) {
  return serve_from(state != nullptr ? state::open_vault_root(*state) : std::nullopt, raw_path);
}

}  // namespace vantorel_lib::vault_files
