// The open vault's root as the asset scheme needs it. Sessions carry no root in this
// build (nothing installs one yet), so no vault is ever open here.
#include "vantorel_lib/vault_root.hpp"

namespace vantorel_lib::state {

std::optional<std::filesystem::path> open_vault_root(const AppState&) { return std::nullopt; }

}  // namespace vantorel_lib::state
