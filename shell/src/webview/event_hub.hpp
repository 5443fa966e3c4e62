#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

// The page's event subscriptions and channels, and their delivery to the page's own
// receive function on the main thread in the order sent.
namespace vantorel_lib::webview {

class EventHub {
 public:
  // `run_script` runs on the main thread and evaluates script text in the page.
  explicit EventHub(std::function<void(const std::string&)> run_script);

  // Registers the page callback `callback` for `event`; returns the subscription's id.
  std::uint32_t listen(const std::string& event, std::uint64_t callback);
  void unlisten(const std::string& event, std::uint32_t id);
  // Any thread. Every subscription of the name receives {event, id, payload}.
  void emit(std::string_view event, std::string_view payload_json);
  // Any thread. One message to the page callback behind a channel.
  void send_to_channel(std::uint64_t channel, std::string message_json);
  // A new page load: its predecessor's subscriptions and channels are gone.
  void reset();

 private:
  struct Subscription {
    std::uint32_t id;
    std::uint64_t callback;
  };
  void deliver(std::uint64_t generation, std::string script);

  std::function<void(const std::string&)> run_script_;
  std::mutex mutex_;
  std::map<std::string, std::vector<Subscription>> subscriptions_;
  std::uint32_t next_id_ = 1;
  std::uint64_t generation_ = 0;
};

// The script that hands one message to the page's callback.
std::string receive_script(std::uint64_t callback, std::string_view message_json);

}  // namespace vantorel_lib::webview
