#pragma once

#include <memory>

#include <spdlog/logger.h>

namespace vantorel_mcp::detail {

// The logger of this library (target "vantorel_mcp"), writing to the sinks of the
// process's default logger.
std::shared_ptr<spdlog::logger> log();

}  // namespace vantorel_mcp::detail
