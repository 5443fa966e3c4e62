#pragma once

#include <filesystem>
#include <optional>
#include <string>

// Crash records: on an uncaught exception, std::terminate or a fatal signal one
// record is appended to the panic log, then the default behaviour happens.
namespace vantorel_lib {

// "<data root>/logs/panic.log", or nothing when the home folder is unknown.
std::optional<std::filesystem::path> panic_log_location();

// Replaces the process's terminate handler and fatal-signal handlers once.
void install_panic_logger(std::optional<std::filesystem::path> location);

// One record: header line with local time and version, description, backtrace.
std::string format_panic_record(const std::string& local_time, const std::string& description,
                                const std::string& backtrace);

}  // namespace vantorel_lib
