// Subscriptions by event name; every delivery is posted to the main thread, so page
// messages keep the order in which they were sent.
#include "event_hub.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "main_thread.hpp"

namespace vantorel_lib::webview {

// The message goes as a string literal of its JSON text, which the page parses: its
// records keep their keys in the order written.
std::string receive_script(std::uint64_t callback, std::string_view message_json) {
  const std::string literal =
      nlohmann::json(std::string(message_json)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return fmt::format("window.__vantorelReceive && window.__vantorelReceive({}, {});", callback, literal);
}

EventHub::EventHub(std::function<void(const std::string&)> run_script) : run_script_(std::move(run_script)) {}

std::uint32_t EventHub::listen(const std::string& event, std::uint64_t callback) {
  std::lock_guard lock(mutex_);
  const std::uint32_t id = next_id_++;
  subscriptions_[event].push_back({id, callback});
  return id;
}

void EventHub::unlisten(const std::string& event, std::uint32_t id) {
  std::lock_guard lock(mutex_);
  auto it = subscriptions_.find(event);
  if (it == subscriptions_.end()) return;
  std::erase_if(it->second, [&](const Subscription& s) { return s.id == id; });
}

void EventHub::emit(std::string_view event, std::string_view payload_json) {
  std::vector<std::string> scripts;
  std::uint64_t generation = 0;
  {
    std::lock_guard lock(mutex_);
    generation = generation_;
    auto it = subscriptions_.find(std::string(event));
    if (it == subscriptions_.end()) return;
    const std::string name = nlohmann::json(std::string(event)).dump();
    for (const auto& subscription : it->second) {
      scripts.push_back(receive_script(
          subscription.callback,
          fmt::format(R"({{"event":{},"id":{},"payload":{}}})", name, subscription.id, payload_json)));
    }
  }
  for (auto& script : scripts) deliver(generation, std::move(script));
}

void EventHub::send_to_channel(std::uint64_t channel, std::string message_json) {
  std::uint64_t generation = 0;
  {
    std::lock_guard lock(mutex_);
    generation = generation_;
  }
  deliver(generation, receive_script(channel, message_json));
}

void EventHub::reset() {
  std::lock_guard lock(mutex_);
  subscriptions_.clear();
  ++generation_;
}

void EventHub::deliver(std::uint64_t generation, std::string script) {
  post_to_main([this, generation, script = std::move(script)] {
    {
      std::lock_guard lock(mutex_);
      if (generation != generation_) return;  // sent to a page that has been replaced
    }
    run_script_(script);
  });
}

}  // namespace vantorel_lib::webview
