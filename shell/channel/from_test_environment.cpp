// The update channel of the test-only build: a local manifest, a throw-away key and a
// scratch file to replace, all given by the test that starts it.
#include <cstdlib>

#include "vantorel_lib/app_context.hpp"

namespace vantorel_lib::context {
namespace {

std::string variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

}  // namespace

UpdaterConfig update_channel() {
  return {variable("VANTOREL_TEST_UPDATER_ENDPOINT"), variable("VANTOREL_TEST_UPDATER_PUBKEY"),
          variable("VANTOREL_TEST_UPDATER_TARGET_FILE")};
}

}  // namespace vantorel_lib::context
