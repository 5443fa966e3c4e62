// The commands the dispatcher answers itself, during dispatch.
#include <string>
#include <system_error>

#include "vantorel_core/platform.hpp"
#include "vantorel_core/recent.hpp"
#include "vantorel_core/workspace.hpp"
#include "vantorel_lib/commands.hpp"

namespace vantorel_lib::commands {

namespace fs = std::filesystem;

namespace {

// Nothing can be examined there (missing, or not even stat-able): free for a new vault.
bool nothing_at(const fs::path& path) {
  std::error_code ec;
  (void)fs::status(path, ec);
  return static_cast<bool>(ec);
}

}  // namespace

std::string ping() { return "pong"; }

std::optional<std::string> os_locale() { return vantorel_core::platform::preferred_language(); }

IpcResult<std::string> vault_default_new_path() {
  const auto documents = vantorel_core::platform::documents_dir();
  if (!documents) return ipc_fail(ipc_error::make_error("NoPlatformDataDir", "could not resolve Documents dir", false));
  const fs::path base = *documents / "Vantorel";
  if (nothing_at(base)) return base.string();
  const std::string name = base.filename().string();
  for (int n = 2; n <= 999; ++n) {
    fs::path candidate = base.parent_path() / (name + "-" + std::to_string(n));
    if (nothing_at(candidate)) return candidate.string();
  }
  return base.string();
}

bool vault_auto_open_pending(AppState& state) {
  // The start-up task already gave up: the page must not wait for an opening.
  if (state.auto_open.load() == state::AutoOpenOutcome::NoVault) return false;
  const auto last = vantorel_core::recent::last();
  if (!last) return false;
  std::error_code ec;
  if (!fs::is_directory(*last, ec)) return false;
  const auto workspace = vantorel_core::workspace::Workspace::resolve(*last);
  if (!workspace) return false;
  return fs::exists(workspace->manifest_path(), ec);
}

}  // namespace vantorel_lib::commands
