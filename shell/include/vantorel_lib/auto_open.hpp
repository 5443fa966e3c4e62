#pragma once

#include <filesystem>
#include <optional>

#include "vantorel_lib/app_handle.hpp"
#include "vantorel_lib/app_state.hpp"

// Reopening the vault that was open last, once at start-up.
namespace vantorel_lib::auto_open {

// The four pre-checks without opening anything: a last vault in the recent list, an
// existing directory, a resolvable workspace folder, its "workspace.toml".
bool prechecks_pass();

// The task: sends "vault://opened" or "vault://onboarding" once, after storing its
// outcome in `state`; logs a failed opening. Never throws.
void auto_open_last_vault(AppHandle& app, state::AppState& state);

}  // namespace vantorel_lib::auto_open
