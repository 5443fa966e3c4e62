// The shipped program's update channel: the maker's manifest and public key.
#include "vantorel_lib/app_context.hpp"
#include "vantorel_lib/update_channel.hpp"

namespace vantorel_lib::context {

UpdaterConfig update_channel() { return {std::string(kUpdaterEndpoint), std::string(kUpdaterPublicKey), {}}; }

}  // namespace vantorel_lib::context
