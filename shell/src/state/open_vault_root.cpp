// The open vault's root as the asset scheme needs it: copied under the read lock.
#include "vantorel_lib/vault_root.hpp"

#include <mutex>

#include "vantorel_lib/vault_session.hpp"

namespace vantorel_lib::state {

std::optional<std::filesystem::path> open_vault_root(const AppState& state) {
  std::shared_lock guard(state.lock);
  if (!state.session) return std::nullopt;
  return state.session->root;
}

}  // namespace vantorel_lib::state
