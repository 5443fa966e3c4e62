#pragma once

#include <string>
#include <vector>

namespace vantorel_lib {

// The desktop start-up; returns the exit status when its event loop ends. `argv` is
// the whole command line (a restart starts the program again with it).
int run_desktop(const std::vector<std::string>& argv);

}  // namespace vantorel_lib
