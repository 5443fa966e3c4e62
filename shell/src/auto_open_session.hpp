#pragma once

#include <filesystem>
#include <string>

#include "vantorel_lib/app_handle.hpp"
#include "vantorel_lib/app_state.hpp"
#include "vantorel_storage/expected.hpp"

// The one place where the auto-open task opens a session.
namespace vantorel_lib::auto_open {

struct OpenedVault {
  std::string vault_path;
  std::string workspace_dir;
  bool has_obsidian = false;
};

// Opens the vault and installs its session in `state`; the error is the IpcError's
// message.
vantorel_storage::Expected<OpenedVault, std::string> open_session(AppHandle& app, state::AppState& state,
                                                                  const std::filesystem::path& vault_root,
                                                                  bool has_obsidian);

}  // namespace vantorel_lib::auto_open
