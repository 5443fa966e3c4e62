// Session opening for the auto-open task. The vault session does not exist in this
// build yet, so every reopening fails and the page shows onboarding.
#include "auto_open_session.hpp"

namespace vantorel_lib::auto_open {

vantorel_storage::Expected<OpenedVault, std::string> open_session(AppHandle&, state::AppState&,
                                                                  const std::filesystem::path&, bool) {
  return vantorel_storage::unexpected(std::string("not implemented"));
}

}  // namespace vantorel_lib::auto_open
