#pragma once

#include "vantorel_lib/app_context.hpp"

namespace vantorel_lib::context {

// Runs the builder on its own 8 MiB thread and waits; a failure inside ends the
// process with status 101, a thread that cannot start throws.
AppContext build_on_large_stack(const frontend::AssetTable& assets);

}  // namespace vantorel_lib::context
