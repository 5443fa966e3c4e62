// The process's logging set-up: the VANTOREL_LOG filter, line format and colours
#include "vantorel_lib/logging.hpp"

#include "vantorel_lib/log_span.hpp"

#include <spdlog/details/null_mutex.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <mutex>

#include <fmt/format.h>

namespace vantorel_lib::logging {

namespace {

// Only ASCII letters are lowered, so the result does not depend on the locale: "WARNING" gives
// warn. Spellings outside this list, such as "err" or "critical", give nullopt, and parse_filter
// then takes a bare one for a target name.
std::optional<spdlog::level::level_enum> parse_level(std::string_view text) {
  std::string lower;
  for (char c : text) lower.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
  if (lower == "trace") return spdlog::level::trace;
  if (lower == "debug") return spdlog::level::debug;
  if (lower == "info") return spdlog::level::info;
  if (lower == "warn" || lower == "warning") return spdlog::level::warn;
  if (lower == "error") return spdlog::level::err;
  if (lower == "off") return spdlog::level::off;
  return std::nullopt;
}

// Colons are allowed so that names such as "vantorel_lib::commands" pass. An inner space, a dot or
// a slash makes the name invalid, and through it the whole filter text.
bool valid_target(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                    c == ':' || c == '-';
    if (!ok) return false;
  }
  return true;
}

std::string_view trim_ascii(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// The names for the levels up to critical are five characters wide, with INFO and WARN padded on
// the left, so that targets line up from line to line. Critical is printed as ERROR, just as
// Filter::enabled weighs it as err.
const char* level_name(spdlog::level::level_enum level) {
  switch (level) {
    case spdlog::level::trace: return "TRACE";
    case spdlog::level::debug: return "DEBUG";
    case spdlog::level::info: return " INFO";
    case spdlog::level::warn: return " WARN";
    case spdlog::level::err: return "ERROR";
    case spdlog::level::critical: return "ERROR";
    default: return "     ";
  }
}

const char* level_colour(spdlog::level::level_enum level) {
  switch (level) {
    case spdlog::level::trace: return "\x1b[35m";
    case spdlog::level::debug: return "\x1b[34m";
    case spdlog::level::info: return "\x1b[32m";
    case spdlog::level::warn: return "\x1b[33m";
    default: return "\x1b[31m";
  }
}

// Writes each event as one whole line: UTC time, level, target, message.
class LineSink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  LineSink(std::FILE* stream, Filter filter, bool colours)
      : stream_(stream), filter_(std::move(filter)), colours_(colours) {}

  bool wants(std::string_view target, spdlog::level::level_enum level) const { return filter_.enabled(target, level); }

 protected:
  // base_sink calls this with its mutex held, so lines from several threads do not mix. The
  // loggers made here are synchronous, so this runs on the logging thread and current_spans()
  // yields the spans of the thread that logged the event.
  void sink_it_(const spdlog::details::log_msg& msg) override {
    const std::string_view target(msg.logger_name.data(), msg.logger_name.size());
    // Filtering happens here because the loggers let every level through. An event without a
    // logger name is both filtered and printed as "vantorel".
    if (!filter_.enabled(target.empty() ? "vantorel" : target, msg.level)) return;
    const auto since_epoch = msg.time.time_since_epoch();
    // The remainder keeps only the part below one second: 1700000000.000042 s leaves 42, which
    // {:06} prints as 000042. strftime has no field for it, so it is added to the stamp
    // separately.
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(since_epoch).count() % 1000000;
    const std::time_t seconds = std::chrono::system_clock::to_time_t(msg.time);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &utc);
    std::string line = fmt::format("{}.{:06}Z ", stamp, micros);
    if (colours_) {
      line += fmt::format("{}{}\x1b[0m \x1b[2m{}:\x1b[0m ", level_colour(msg.level), level_name(msg.level),
                          target.empty() ? "vantorel" : target);
    } else {
      line += fmt::format("{} {}: ", level_name(msg.level), target.empty() ? "vantorel" : target);
    }
    // Open spans go between target and message, outermost first: with "open" and "index" open, the
    // line reads "open:index: message".
    if (const std::string& spans = current_spans(); !spans.empty()) line += spans + ": ";
    line.append(msg.payload.data(), msg.payload.size());
    line.push_back('\n');
    // The whole line goes out in one call and is flushed at once, so it has left the stdio buffer
    // even if the process dies right after.
    std::fwrite(line.data(), 1, line.size(), stream_);
    std::fflush(stream_);
  }
  void flush_() override { std::fflush(stream_); }

 private:
  std::FILE* stream_;
  Filter filter_;
  bool colours_;
};

// Holds null until install() runs; logger() reads it to give new loggers the same sink.
std::shared_ptr<LineSink>& installed_sink() {
  static std::shared_ptr<LineSink> sink;
  return sink;
}

}  // namespace

// The directive with the longest matching prefix decides, whatever its position. With
// "info,vantorel_lib=debug", the target "vantorel_lib::commands" gets debug and other targets get
// info. The match is on plain text, not on "::" parts, so "vantorel" also covers "vantorel_lib". A
// target that no directive matches is disabled.
bool Filter::enabled(std::string_view target, spdlog::level::level_enum level) const {
  const Directive* best = nullptr;
  for (const auto& d : directives) {
    if (!target.starts_with(d.target)) continue;
    // With >=, the later of two equally long matches wins: "info,warn" ends up as warn.
    if (best == nullptr || d.target.size() >= best->target.size()) best = &d;
  }
  if (best == nullptr || best->level == spdlog::level::off) return false;
  const auto effective = level == spdlog::level::critical ? spdlog::level::err : level;
  return effective >= best->level;
}

// Directives are separated by commas, each a level, a target or target=level. Empty pieces are
// skipped, but one malformed piece refuses the whole text, as does a text with no directive in it.
std::optional<Filter> parse_filter(std::string_view text) {
  Filter filter;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t comma = text.find(',', start);
    const std::string_view raw = trim_ascii(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    // Without a further comma, start moves past text.size() and ends the loop. A trailing comma
    // leaves start equal to the size, which gives one more round with an empty piece that is
    // skipped.
    start = comma == std::string_view::npos ? text.size() + 1 : comma + 1;
    if (raw.empty()) continue;
    const std::size_t eq = raw.find('=');
    Directive directive;
    if (eq == std::string_view::npos) {
      // Levels are tried before targets, so a bare "debug" sets the level for all targets and
      // cannot name a target. Its directive keeps an empty target, which is a prefix of every
      // name.
      if (auto level = parse_level(raw)) {
        directive.level = *level;
      } else if (valid_target(raw)) {
        // A bare target keeps the level that a new Directive starts with.
        directive.target = std::string(raw);
      } else {
        return std::nullopt;
      }
    } else {
      const auto target = trim_ascii(raw.substr(0, eq));
      const auto level = parse_level(trim_ascii(raw.substr(eq + 1)));
      if (!valid_target(target) || !level) return std::nullopt;
      directive.target = std::string(target);
      directive.level = *level;
    }
    filter.directives.push_back(std::move(directive));
  }
  if (filter.directives.empty()) return std::nullopt;
  return filter;
}

Filter filter_from_env() {
  if (const char* value = std::getenv(kFilterVariable)) {
    if (auto parsed = parse_filter(value)) return *parsed;
  }
  // The result is dereferenced unchecked, so kDefaultFilter must stay a text that parse_filter
  // accepts.
  return *parse_filter(kDefaultFilter);
}

// Any non-empty NO_COLOR turns colours off, even "0"; an empty one counts as unset.
bool colours_from_env() {
  const char* value = std::getenv("NO_COLOR");
  return value == nullptr || *value == '\0';
}

// Call this before the first logger(): a logger created earlier has no sink, stays registered
// under its name and is not given this one later. The sink does not close the stream, which must
// stay open as long as anything logs.
void install(std::FILE* stream, Filter filter, bool colours) {
  auto sink = std::make_shared<LineSink>(stream, std::move(filter), colours);
  installed_sink() = sink;
  auto root = std::make_shared<spdlog::logger>("vantorel", sink);
  // spdlog's own default level is info, which would drop debug and trace events before the sink's
  // filter could see them.
  root->set_level(spdlog::level::trace);
  spdlog::set_default_logger(root);
  spdlog::set_level(spdlog::level::trace);
  spdlog::flush_on(spdlog::level::trace);
}

// Returns the one logger registered per target, creating it on first use. Before install() the new
// logger has no sink, so what it logs goes nowhere.
std::shared_ptr<spdlog::logger> logger(const std::string& target) {
  if (auto existing = spdlog::get(target)) return existing;
  auto sink = installed_sink();
  auto created = sink ? std::make_shared<spdlog::logger>(target, sink) : std::make_shared<spdlog::logger>(target);
  created->set_level(spdlog::level::trace);
  try {
    spdlog::register_logger(created);
  } catch (const spdlog::spdlog_ex&) {
    // Another thread registered the same target first.
    if (auto existing = spdlog::get(target)) return existing;
  }
  return created;
}

}  // namespace vantorel_lib::logging
