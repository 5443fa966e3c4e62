// Tests of the log filter directives and of the colour switch
#include <gtest/gtest.h>

#include <cstdlib>

#include "vantorel_lib/logging.hpp"

using vantorel_lib::logging::parse_filter;
using spdlog::level::level_enum;

// Checks how a filter text becomes directives, how a target and level are judged by them, and how
// environment variables feed both the filter and the colour switch. A directive such as
// "vantorel=info" covers targets that begin with its name, and a target without a matching
// directive is refused even at error level. The variables belong to the whole process, so the
// tests that set them also unset them.
TEST(LogFilterTest, DefaultAdmitsInfoOfOurTargetsOnly) {
  const auto filter = *parse_filter("vantorel=info");
  EXPECT_TRUE(filter.enabled("vantorel_core::indexer", level_enum::info));
  EXPECT_TRUE(filter.enabled("vantorel_lib::mcp_stdio", level_enum::warn));
  EXPECT_FALSE(filter.enabled("vantorel_core::indexer", level_enum::debug));
  EXPECT_FALSE(filter.enabled("onnxruntime", level_enum::err));
}

TEST(LogFilterTest, MostSpecificDirectiveDecides) {
  const auto filter = *parse_filter("vantorel_core=debug");
  EXPECT_TRUE(filter.enabled("vantorel_core::db", level_enum::debug));
  EXPECT_FALSE(filter.enabled("vantorel_lib::commands", level_enum::err));
  // The bare "info" covers every target, but the longer directive outranks it, so errors of
  // vantorel_core::fts are dropped.
  const auto mixed = *parse_filter("info,vantorel_core::fts=off");
  EXPECT_TRUE(mixed.enabled("anything", level_enum::info));
  EXPECT_FALSE(mixed.enabled("vantorel_core::fts", level_enum::err));
}

TEST(LogFilterTest, OneMalformedDirectiveRejectsTheWholeList) {
  EXPECT_FALSE(parse_filter("vantorel=info,vantorel_core=loud").has_value());
  EXPECT_FALSE(parse_filter("bad target=info").has_value());
  EXPECT_FALSE(parse_filter("").has_value());
}

TEST(LogFilterTest, EnvironmentFallsBackToDefault) {
  // The lone "=" makes the list malformed, so the default filter answers below.
  setenv(vantorel_lib::logging::kFilterVariable, "vantorel=info,=", 1);
  const auto filter = vantorel_lib::logging::filter_from_env();
  EXPECT_TRUE(filter.enabled("vantorel_core", level_enum::info));
  EXPECT_FALSE(filter.enabled("vantorel_core", level_enum::debug));
  unsetenv(vantorel_lib::logging::kFilterVariable);
}

TEST(LogColourTest, NoColorMustBeNonEmptyToSwitchColoursOff) {
  unsetenv("NO_COLOR");
  EXPECT_TRUE(vantorel_lib::logging::colours_from_env());
  setenv("NO_COLOR", "", 1);
  EXPECT_TRUE(vantorel_lib::logging::colours_from_env());
  setenv("NO_COLOR", "1", 1);
  EXPECT_FALSE(vantorel_lib::logging::colours_from_env());
  unsetenv("NO_COLOR");
}
