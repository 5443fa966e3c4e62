// The start-up's auto-open task and its pre-checks.
#include "vantorel_lib/auto_open.hpp"

#include <exception>
#include <string>

#include <nlohmann/json.hpp>

#include "auto_open_session.hpp"
#include "vantorel_core/recent.hpp"
#include "vantorel_core/vault.hpp"
#include "vantorel_core/workspace.hpp"
#include "vantorel_lib/logging.hpp"
#include "vantorel_storage/error.hpp"

namespace vantorel_lib::auto_open {
namespace {

namespace fs = std::filesystem;

void log_failure(const std::string& error_text) {
  logging::logger("vantorel_lib")
      ->warn("auto-open last vault failed error={}", vantorel_storage::error::quoted_form(error_text));
}

// Uses the overload that does not throw: a path that cannot be examined counts as missing and
// leads to onboarding.
bool path_exists(const fs::path& path) {
  std::error_code ignored;
  return fs::exists(path, ignored);
}

// Steps 1 to 8; the caller turns an exception into onboarding.
void run_steps(AppHandle& app, state::AppState& state) {
  // The outcome is stored before the event goes out, so whoever reacts to the event already reads
  // the final state. The success path below keeps the same order.
  auto onboarding = [&] {
    state.auto_open.store(state::AutoOpenOutcome::NoVault);
    app.emit("vault://onboarding", "null");
  };
  const auto last = vantorel_core::recent::last();
  if (!last) return onboarding();
  // No remembered vault, a vanished folder and a missing manifest end in onboarding without a log
  // line; errors from the calls in between are logged as well.
  if (!path_exists(*last)) return onboarding();
  auto info = vantorel_core::vault::open_existing(*last);
  if (!info) {
    onboarding();
    return log_failure(info.error().message());
  }
  auto workspace = vantorel_core::workspace::Workspace::resolve(info->root);
  if (!workspace) {
    onboarding();
    return log_failure(workspace.error().message());
  }
  // Has to stay ahead of open_session, so that a vault without a manifest reaches onboarding with
  // no session opened for it.
  if (!path_exists(workspace->manifest_path())) return onboarding();

  auto opened = open_session(app, state, info->root, info->has_obsidian);
  if (!opened) {
    onboarding();
    return log_failure(opened.error());
  }
  const nlohmann::json payload = {{"vault_path", opened->vault_path},
                                  {"workspace_dir", opened->workspace_dir},
                                  {"has_obsidian", opened->has_obsidian}};
  state.auto_open.store(state::AutoOpenOutcome::Opened);
  app.emit("vault://opened", payload.dump());
}

}  // namespace

// Only answers whether an attempt looks worthwhile: it stores no outcome, sends no event and logs
// nothing. A pass is no promise, as the disk may change before run_steps repeats its own checks.
bool prechecks_pass() {
  const auto last = vantorel_core::recent::last();
  if (!last) return false;
  std::error_code error;
  if (!fs::is_directory(*last, error)) return false;
  auto workspace = vantorel_core::workspace::Workspace::resolve(*last);
  return workspace && path_exists(workspace->manifest_path());
}

// Each normal return of run_steps has stored an outcome and sent one event, so only an exception
// needs the handling here.
void auto_open_last_vault(AppHandle& app, state::AppState& state) {
  try {
    run_steps(app, state);
  } catch (const std::exception& error) {
    // Whatever went wrong, the program goes on with no vault open.
    log_failure(error.what());
    state.auto_open.store(state::AutoOpenOutcome::NoVault);
    app.emit("vault://onboarding", "null");
  }
}

}  // namespace vantorel_lib::auto_open
