// The synthetic vault (10,000 notes) written, scanned into a new database and opened as
// the desktop's vault session: the starting point of the desktop command benchmarks.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "scanned_vault.hpp"
#include "synthetic_vault.hpp"
#include "vantorel_lib/vault_session.hpp"

namespace session_vault {

// Writes the vault with `generator` into a new temporary home named after `name`, scans
// it and makes it the open session of `state`. Returns the vault folder.
inline std::filesystem::path open_synthetic(vantorel_lib::state::AppState& state, const char* name,
                                            synthetic_vault::VaultGenerator& generator) {
  namespace fs = std::filesystem;
  const fs::path root = synthetic_vault::make_temp_home(name);
  const fs::path vault = fs::canonical(root) / "vault";
  fs::create_directories(vault);
  generator.write(vault);
  auto scanned = scanned_vault::scan_into_new_database(vault, synthetic_vault::kNotes);
  state.session =
      std::make_shared<vantorel_lib::state::VaultSession>(vault, scanned.workspace_dir, std::move(scanned.pool));
  return vault;
}

inline std::filesystem::path open_synthetic(vantorel_lib::state::AppState& state, const char* name) {
  synthetic_vault::VaultGenerator generator(42);
  return open_synthetic(state, name, generator);
}

}  // namespace session_vault
