#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <spdlog/logger.h>

// The process's one logging set-up: a directive filter read from VANTOREL_LOG,
// one plain-text line per event, colours unless NO_COLOR is set and non-empty.
// Every library logs through spdlog; a logger's name is its target (module path),
// the default logger's target is "vantorel".
namespace vantorel_lib::logging {

inline constexpr const char* kFilterVariable = "VANTOREL_LOG";
inline constexpr const char* kDefaultFilter = "vantorel=info";

struct Directive {
  std::string target;  // empty: every target
  spdlog::level::level_enum level = spdlog::level::trace;
};

struct Filter {
  std::vector<Directive> directives;
  // The most specific directive whose target is a prefix of `target` decides.
  bool enabled(std::string_view target, spdlog::level::level_enum level) const;
};

// Parses a comma-separated directive list; nothing when any directive is malformed.
std::optional<Filter> parse_filter(std::string_view text);
// The filter from the environment, else the default.
Filter filter_from_env();
// Colours are on unless NO_COLOR is set to a non-empty value.
bool colours_from_env();

// Installs the process-wide subscriber writing to `stream` (stdout or stderr).
// Called once, before anything logs.
void install(std::FILE* stream, Filter filter, bool colours);

// The logger of one target, created on first use and sharing the installed sink.
std::shared_ptr<spdlog::logger> logger(const std::string& target);

}  // namespace vantorel_lib::logging
