// A stand-in command dispatcher for the shell's own tests: the commands the start-up
// path needs and nothing else. The full dispatcher takes its place.
#include "vantorel_lib/auto_open.hpp"
#include "vantorel_lib/invoke.hpp"

namespace vantorel_lib {

bool invoke_handler(const InvokeServices& services, std::string_view name, std::string_view,
                    InvokeResolver resolve) {
  if (name == "ping") {
    resolve({true, "\"pong\""});
    return true;
  }
  if (name == "vault_auto_open_pending") {
    // Once the task has ended without a vault, its event may already be gone: waiting
    // for it would never end.
    const bool ended_without_vault =
        services.state != nullptr && services.state->auto_open.load() == state::AutoOpenOutcome::NoVault;
    resolve({true, !ended_without_vault && auto_open::prechecks_pass() ? "true" : "false"});
    return true;
  }
  return false;
}

}  // namespace vantorel_lib
