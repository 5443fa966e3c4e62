#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include <webkit2/webkit2.h>

// The page's invocations still waiting for their answer. Main thread only: every WebKit
// and JavaScriptCore object here is created, used and released on the thread that runs
// the window, whichever thread produced the answer.
namespace vantorel_lib::webview {

class ReplyBook {
 public:
  ReplyBook();
  ~ReplyBook();
  ReplyBook(const ReplyBook&) = delete;
  ReplyBook& operator=(const ReplyBook&) = delete;

  // Keeps the page's reply until `answer`; returns its number.
  std::uint64_t hold(WebKitScriptMessageReply* reply);
  // Hands the envelope to the page as one JSON string and forgets the reply. A number
  // that is no longer held (its page is gone) is ignored.
  void answer(std::uint64_t id, const std::string& envelope);
  // The page is being replaced: its replies can no longer reach anyone.
  void drop_all();
  std::size_t size() const { return pending_.size(); }

 private:
  // Answers from this size on are made in a context released with them.
  static constexpr std::size_t kOwnContextBytes = 1 << 20;

  std::unordered_map<std::uint64_t, WebKitScriptMessageReply*> pending_;
  std::uint64_t next_id_ = 1;
  // Our own context for the reply values, so that no reply depends on the lifetime of
  // the context WebKit lent us with the message.
  JSCContext* values_ = nullptr;  // made with the first answer
};

}  // namespace vantorel_lib::webview
