// The process-wide ONNX Runtime environment, its version check and its log forwarding
#include "ort_environment.hpp"

#include <cstdio>
#include <mutex>

#include <spdlog/spdlog.h>

#include "vantorel_core/logging.hpp"

namespace vantorel_embed::detail {

namespace {

// The log target of the runtime's own messages, sharing the sinks of the process's log.
spdlog::logger& runtime_logger() {
  static const std::shared_ptr<spdlog::logger> logger =
      vantorel_core::logging::target_logger("vantorel_embed::onnxruntime");
  return *logger;
}

void ORT_API_CALL forward_log(void* /*param*/, OrtLoggingLevel severity, const char* category,
                              const char* /*logid*/, const char* /*code_location*/, const char* message) {
  spdlog::level::level_enum level = spdlog::level::debug;
  switch (severity) {
    case ORT_LOGGING_LEVEL_VERBOSE:
      level = spdlog::level::debug;
      break;
    case ORT_LOGGING_LEVEL_INFO:
      level = spdlog::level::info;
      break;
    case ORT_LOGGING_LEVEL_WARNING:
      level = spdlog::level::warn;
      break;
    case ORT_LOGGING_LEVEL_ERROR:
      level = spdlog::level::err;
      break;
    case ORT_LOGGING_LEVEL_FATAL:
      level = spdlog::level::critical;
      break;
  }
  runtime_logger().log(level, "embed: onnxruntime [{}] {}", category ? category : "", message ? message : "");
}

// Headers and library must agree: API 29 headers against an older library fail and then
// crash, so the library's version is checked before any other call.
vantorel_storage::Expected<void, std::string> check_runtime_version() {
  const OrtApiBase* base = OrtGetApiBase();
  const char* version = base ? base->GetVersionString() : nullptr;
  if (!version) return vantorel_storage::unexpected(std::string("ONNX Runtime library not usable"));
  int major = 0;
  int minor = 0;
  const bool parsed = std::sscanf(version, "%d.%d", &major, &minor) == 2;
  if (!parsed || major != 1 || minor < ORT_API_VERSION || base->GetApi(ORT_API_VERSION) == nullptr) {
    return vantorel_storage::unexpected("ONNX Runtime library " + std::string(version) +
                                        " does not provide API version " + std::to_string(ORT_API_VERSION) +
                                        " that this program was built for");
  }
  return {};
}

}  // namespace

vantorel_storage::Expected<Ort::Env*, std::string> ort_environment() {
  static std::mutex mutex;
  static Ort::Env* environment = nullptr;
  std::lock_guard lock(mutex);
  if (environment) return environment;
  if (auto checked = check_runtime_version(); !checked) return vantorel_storage::unexpected(checked.error());
  try {
    // Never destroyed: sessions owned by long-lived objects must not outlive it.
    // Warnings and worse: the runtime's informational messages run to dozens of lines per
    // session and say nothing a user of the application needs.
    environment = new Ort::Env(ORT_LOGGING_LEVEL_WARNING, "vantorel", forward_log, nullptr);
  } catch (const Ort::Exception& ex) {
    return vantorel_storage::unexpected(std::string(ex.what()));
  }
  runtime_logger().debug("embed: onnxruntime {} ready", OrtGetApiBase()->GetVersionString());
  return environment;
}

}  // namespace vantorel_embed::detail
