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

  // Keeps the page's reply, and the context its message came in, until `answer`;
  // returns its number.
  std::uint64_t hold(WebKitScriptMessageReply* reply, JSCContext* message_context);
  // Hands the envelope to the page as one JSON string and forgets the reply. A number
  // that is no longer held (its page is gone) is ignored.
  void answer(std::uint64_t id, const std::string& envelope);
  // The page is being replaced: its replies can no longer reach anyone.
  void drop_all();
  std::size_t size() const { return pending_.size(); }

 private:
  struct Pending {
    WebKitScriptMessageReply* reply;
    // The reply's value is made in the context of the message it answers: WebKit
    // serialises it there, and a value of another engine instance corrupted its heap
    // when large answers were freed. Held, so the context outlives a late answer.
    JSCContext* context;
  };
  static void release(Pending& pending);
  // After a large answer, the memory it leaves free is handed back once the window is
  // quiet for a moment (one pending hand-back at a time).
  void release_memory_soon();

  // Answers from this size on are followed by a hand-back of free memory.
  static constexpr std::size_t kLargeAnswerBytes = 1 << 20;
  static constexpr unsigned kReleaseDelayMs = 300;

  std::unordered_map<std::uint64_t, Pending> pending_;
  std::uint64_t next_id_ = 1;
  guint release_source_ = 0;  // the pending hand-back's GLib source, 0 for none
};

}  // namespace vantorel_lib::webview
