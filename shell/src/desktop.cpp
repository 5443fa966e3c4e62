#include "vantorel_lib/desktop.hpp"

#include <cstdio>

#include "vantorel_lib/logging.hpp"
#include "vantorel_lib/panic_log.hpp"

namespace vantorel_lib {

int run_desktop() {
  install_panic_logger(panic_log_location());
  logging::install(stdout, logging::filter_from_env(), logging::colours_from_env());
  std::fprintf(stderr, "vantorel: the desktop application is not available in this build; run \"vantorel mcp\"\n");
  return 2;
}

}  // namespace vantorel_lib
