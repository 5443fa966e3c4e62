// Session opening for the auto-open task: the vault session's own opening routine.
#include "auto_open_session.hpp"

#include "vantorel_lib/vault_open.hpp"

namespace vantorel_lib::auto_open {

vantorel_storage::Expected<OpenedVault, std::string> open_session(AppHandle& app, state::AppState& state,
                                                                  const std::filesystem::path& vault_root,
                                                                  bool has_obsidian) {
  auto status = commands::open_or_create_session(app, state, vault_root, has_obsidian);
  if (!status) return vantorel_storage::unexpected(status.error().message);
  return OpenedVault{status->vault_path, status->workspace_dir, status->has_obsidian};
}

}  // namespace vantorel_lib::auto_open
