#pragma once

// Test support for the page's commands: a recording application handle, an application
// state, a task pool, and invoke-and-await through the real dispatcher.

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <boost/asio/thread_pool.hpp>
#include <nlohmann/json.hpp>

#include "vantorel_lib/app_handle.hpp"
#include "vantorel_lib/app_state.hpp"
#include "vantorel_lib/invoke.hpp"

namespace vantorel_testing {

struct RecordedEvent {
  std::string name;
  std::string payload_json;
};

// Keeps every emitted event, in order.
class RecordingApp final : public vantorel_lib::AppHandle {
 public:
  void emit(std::string_view event, std::string_view payload_json) override {
    std::lock_guard lock(mutex_);
    events_.push_back({std::string(event), std::string(payload_json)});
    changed_.notify_all();
  }
  std::vector<RecordedEvent> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  // Waits until an event of this name was emitted (or the time is up).
  std::optional<RecordedEvent> wait_for(const std::string& name,
                                        std::chrono::milliseconds timeout = std::chrono::seconds(10)) const {
    std::unique_lock lock(mutex_);
    std::optional<RecordedEvent> found;
    changed_.wait_for(lock, timeout, [&] {
      for (const auto& e : events_) {
        if (e.name == name) {
          found = e;
          return true;
        }
      }
      return false;
    });
    return found;
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<RecordedEvent> events_;
};

// One handled invocation's outcome, or "not handled".
struct Invoked {
  bool handled = false;
  bool answered = false;
  vantorel_lib::InvokeAnswer answer;

  nlohmann::json value() const { return nlohmann::json::parse(answer.json); }
};

class InvokeHarness {
 public:
  RecordingApp app;
  vantorel_lib::state::AppState state;
  boost::asio::thread_pool tasks{2};

  ~InvokeHarness() { tasks.join(); }

  vantorel_lib::InvokeServices services(vantorel_lib::embed_engine::EmbedEngine* engine = nullptr) {
    return vantorel_lib::InvokeServices{&app, &state, engine, tasks.get_executor(), tasks.get_executor()};
  }

  // Invokes through the dispatcher and waits for the answer (at most `timeout`).
  Invoked invoke(std::string_view name, std::string_view args_json = "{}",
                 std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    return waited(timeout, [&](vantorel_lib::InvokeResolver resolve) {
      return vantorel_lib::invoke_handler(services(), name, std::string(args_json), std::move(resolve));
    });
  }

  // The same with the argument object as a value, as the window's bridge hands it over.
  Invoked invoke_value(std::string_view name, nlohmann::json args,
                       std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    return waited(timeout, [&](vantorel_lib::InvokeResolver resolve) {
      return vantorel_lib::invoke_handler_with_value(services(), name, std::move(args), std::move(resolve));
    });
  }

 private:
  template <class Start>
  Invoked waited(std::chrono::milliseconds timeout, Start&& start) {
    auto promise = std::make_shared<std::promise<vantorel_lib::InvokeAnswer>>();
    auto future = promise->get_future();
    Invoked out;
    out.handled = start([promise](vantorel_lib::InvokeAnswer answer) { promise->set_value(std::move(answer)); });
    if (!out.handled) return out;
    if (future.wait_for(timeout) == std::future_status::ready) {
      out.answered = true;
      out.answer = future.get();
    }
    return out;
  }
};

}  // namespace vantorel_testing
