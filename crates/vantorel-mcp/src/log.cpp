#include "log.hpp"

#include <spdlog/spdlog.h>

namespace vantorel_mcp::detail {

std::shared_ptr<spdlog::logger> log() {
  static constexpr const char* kTarget = "vantorel_mcp";
  if (auto existing = spdlog::get(kTarget)) return existing;
  const auto& sinks = spdlog::default_logger()->sinks();
  auto created = std::make_shared<spdlog::logger>(kTarget, sinks.begin(), sinks.end());
  created->set_level(spdlog::level::trace);
  try {
    spdlog::register_logger(created);
  } catch (const spdlog::spdlog_ex&) {
    // Another thread (or the program's logging set-up) registered it first.
    if (auto existing = spdlog::get(kTarget)) return existing;
  }
  return created;
}

}  // namespace vantorel_mcp::detail
