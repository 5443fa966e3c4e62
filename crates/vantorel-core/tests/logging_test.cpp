// Tests of per-module loggers writing through the default sinks
#include "vantorel_core/logging.hpp"

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <memory>
#include <sstream>

namespace {

// A module's logger writes under its own target through the process's sinks at every
// level (the sinks filter), and a logger already registered under the target is used.
TEST(TargetLogger, WritesUnderItsTargetThroughTheDefaultSinks) {
  const auto saved = spdlog::default_logger();
  std::ostringstream out;
  auto sink = std::make_shared<spdlog::sinks::ostream_sink_st>(out);
  sink->set_pattern("%n %l %v");
  spdlog::set_default_logger(std::make_shared<spdlog::logger>("test_root", sink));

  auto logger = vantorel_core::logging::target_logger("vantorel_core::logging_test");
  logger->debug("hello {}", 1);
  EXPECT_EQ(out.str(), "vantorel_core::logging_test debug hello 1\n");

  auto registered = std::make_shared<spdlog::logger>("vantorel_core::registered_test", sink);
  spdlog::register_logger(registered);
  EXPECT_EQ(vantorel_core::logging::target_logger("vantorel_core::registered_test"), registered);

  spdlog::drop("vantorel_core::registered_test");
  spdlog::set_default_logger(saved);
}

}  // namespace
