#pragma once

namespace vantorel_lib {

// The desktop start-up; returns the exit status when its event loop ends.
int run_desktop();

}  // namespace vantorel_lib
