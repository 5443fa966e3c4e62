// Crash records appended to the panic log on uncaught exceptions, terminate and fatal signals
#include "vantorel_lib/panic_log.hpp"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <typeinfo>

#include <cxxabi.h>
#include <fmt/format.h>

#include "vantorel_core/platform.hpp"
#include "vantorel_lib/version.hpp"

namespace vantorel_lib {

namespace {

// Set once by install_panic_logger before any handler can run; read-only afterwards.
std::optional<std::filesystem::path>* g_location = nullptr;
// The handler that was in place before ours; on_terminate passes control on to it after writing
// the record.
std::terminate_handler g_previous_terminate = nullptr;
// One record per process crash: an abort after terminate must not add a second one.
volatile sig_atomic_t g_recorded = 0;

// SIGABRT is included so that a direct abort() leaves a record too; one that follows on_terminate
// is held back by g_recorded.
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

std::string local_time_now() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm local{};
  localtime_r(&seconds, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  return fmt::format("{}.{:03}", stamp, millis);
}

// Records at most 128 frames, innermost first. backtrace_symbols returns one allocated block that
// holds all the strings, so a single free releases it; if it returns null, each frame is shown as
// "?".
std::string capture_backtrace() {
  void* frames[128];
  const int count = ::backtrace(frames, 128);
  char** symbols = ::backtrace_symbols(frames, count);
  std::string out;
  for (int i = 0; i < count; ++i) {
    out += fmt::format("{:>4}: {}\n", i, symbols != nullptr ? symbols[i] : "?");
  }
  std::free(symbols);
  return out;
}

void append_record(const std::string& description) {
  if (g_location == nullptr || !*g_location || g_recorded) return;
  // Set before the work starts, so a fault while the record is being built or written does not
  // begin a second one.
  g_recorded = 1;
  const std::filesystem::path& file = **g_location;
  std::error_code ignored;
  std::filesystem::create_directories(file.parent_path(), ignored);
  const std::string record = format_panic_record(local_time_now(), description, capture_backtrace());
  // O_APPEND puts the record after those of earlier crashes. If the file cannot be opened, the
  // record is dropped and the crash takes its course.
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (fd < 0) return;
  [[maybe_unused]] const ssize_t written = ::write(fd, record.data(), record.size());
  ::close(fd);
}

// The type name comes from the C++ runtime, since an exception not derived from std::exception
// offers no text of its own. Rethrowing is the way to reach what() through an exception_ptr; both
// handlers return, so nothing escapes.
std::string describe_current_exception() {
  std::exception_ptr current = std::current_exception();
  if (!current) return "terminate called without an active exception";
  const std::type_info* type = abi::__cxa_current_exception_type();
  std::string type_name = type != nullptr ? type->name() : "unknown";
  int status = 0;
  // Status 0 means success and a malloc'd string that must be freed: "St13runtime_error" becomes
  // "std::runtime_error". On failure the mangled name is kept.
  if (char* demangled = abi::__cxa_demangle(type_name.c_str(), nullptr, nullptr, &status); status == 0) {
    type_name = demangled;
    std::free(demangled);
  }
  try {
    std::rethrow_exception(current);
  } catch (const std::exception& e) {
    return fmt::format("uncaught exception of type {}: {}", type_name, e.what());
  } catch (...) {
    return fmt::format("uncaught exception of type {}", type_name);
  }
}

// The record is written first because a terminate handler is not expected to return. The abort is
// there in case the previous one does, or there was none.
void on_terminate() {
  append_record(describe_current_exception());
  if (g_previous_terminate != nullptr) g_previous_terminate();
  std::abort();
}

void on_fatal_signal(int signal) {
  append_record(fmt::format("fatal signal {} ({})", signal, strsignal(signal)));
  // Default behaviour: restore the default action and raise again.
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

}  // namespace

std::optional<std::filesystem::path> panic_log_location() {
  auto data = vantorel_core::platform::user_data_dir();
  if (!data) return std::nullopt;
  return *data / "Vantorel" / "logs" / "panic.log";
}

std::string format_panic_record(const std::string& local_time, const std::string& description,
                                const std::string& backtrace) {
  return fmt::format("==== panic @ {} (v{}) ====\n{}\n--- backtrace ---\n{}\n\n", local_time, kVersion, description,
                     backtrace);
}

// Only the first call has an effect. An empty location still installs the handlers, but
// append_record then writes nothing. g_location is set before the handlers because they read it.
void install_panic_logger(std::optional<std::filesystem::path> location) {
  if (g_location != nullptr) return;
  g_location = new std::optional<std::filesystem::path>(std::move(location));  // lives for the process
  g_previous_terminate = std::set_terminate(on_terminate);
  for (int signal : kFatalSignals) {
    struct sigaction action {};
    action.sa_handler = on_fatal_signal;
    sigemptyset(&action.sa_mask);
    // The action falls back to the default as the handler is entered, so each of these signals is
    // caught once.
    action.sa_flags = SA_RESETHAND;
    sigaction(signal, &action, nullptr);
  }
}

}  // namespace vantorel_lib
