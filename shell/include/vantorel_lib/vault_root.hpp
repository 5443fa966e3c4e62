#pragma once

#include <filesystem>
#include <optional>

#include "vantorel_lib/app_state.hpp"

namespace vantorel_lib::state {

// The canonical root of the open vault, or none.
std::optional<std::filesystem::path> open_vault_root(const AppState& state);

}  // namespace vantorel_lib::state
