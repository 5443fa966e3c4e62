#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "vantorel_lib/app_state.hpp"
#include "vantorel_lib/asset_response.hpp"

// The asset scheme: a local file by absolute path, only from inside the open vault.
namespace vantorel_lib::vault_files {

// `raw_path` is the percent-encoded absolute path; 403 when its real path lies outside
// `vault_root` (or no vault is open), 404 when it cannot be read.
frontend::AssetResponse serve_from(const std::optional<std::filesystem::path>& vault_root, std::string_view raw_path);
frontend::AssetResponse serve(const state::AppState* state, std::string_view raw_path);

}  // namespace vantorel_lib::vault_files
