// Per-module loggers writing to the process's default log sinks
#include "vantorel_core/logging.hpp"

#include <spdlog/spdlog.h>

namespace vantorel_core::logging {

std::shared_ptr<spdlog::logger> target_logger(const std::string& target) {
  if (auto existing = spdlog::get(target)) return existing;
  const auto& sinks = spdlog::default_logger_raw()->sinks();
  auto created = std::make_shared<spdlog::logger>(target, sinks.begin(), sinks.end());
  created->set_level(spdlog::level::trace);
  return created;
}

}  // namespace vantorel_core::logging
