// The MCP library's logger, writing to the process's default sinks
#include "log.hpp"

#include <spdlog/spdlog.h>

#include "vantorel_core/logging.hpp"

namespace vantorel_mcp::detail {

std::shared_ptr<spdlog::logger> log() {
  static constexpr const char* kTarget = "vantorel_mcp";
  if (auto existing = spdlog::get(kTarget)) return existing;
  // Registered, so that the program's logging set-up and its level changes reach it.
  auto created = vantorel_core::logging::target_logger(kTarget);
  try {
    spdlog::register_logger(created);
  } catch (const spdlog::spdlog_ex&) {
    // Another thread (or the program's logging set-up) registered it first.
    if (auto existing = spdlog::get(kTarget)) return existing;
  }
  return created;
}

}  // namespace vantorel_mcp::detail
