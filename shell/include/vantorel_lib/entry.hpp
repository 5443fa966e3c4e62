#pragma once

#include <string>
#include <vector>

namespace vantorel_lib {

enum class Mode { Headless, Desktop };

// "mcp" exactly as the first argument after the program path selects the headless server.
Mode choose_mode(const std::vector<std::string>& argv);

// The program's entry: runs the chosen mode and returns the process exit status.
int run_main(int argc, char** argv);

}  // namespace vantorel_lib
