#pragma once

#include <memory>
#include <string>

#include <spdlog/logger.h>

namespace vantorel_core::logging {

// A logger whose records carry `target` (the module that logs), writing to the sinks
// of the process's default log as they are at this call, at every level: the filter
// on those sinks decides what is written. A logger registered under the target is
// returned as it is. Callers keep the result: sinks installed later are not seen.
std::shared_ptr<spdlog::logger> target_logger(const std::string& target);

}  // namespace vantorel_core::logging
