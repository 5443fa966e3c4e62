// Replies held on the main thread until their answer arrives.
#include "reply_book.hpp"

#include "vantorel_core/platform.hpp"

namespace vantorel_lib::webview {

ReplyBook::ReplyBook() = default;

ReplyBook::~ReplyBook() {
  drop_all();
  if (release_source_ != 0) g_source_remove(release_source_);
}

void ReplyBook::release(Pending& pending) {
  webkit_script_message_reply_unref(pending.reply);
  g_object_unref(pending.context);
}

std::uint64_t ReplyBook::hold(WebKitScriptMessageReply* reply, JSCContext* message_context) {
  const std::uint64_t id = next_id_++;
  pending_.emplace(id, Pending{webkit_script_message_reply_ref(reply), JSC_CONTEXT(g_object_ref(message_context))});
  return id;
}

void ReplyBook::answer(std::uint64_t id, const std::string& envelope) {
  auto it = pending_.find(id);
  if (it == pending_.end()) return;
  Pending pending = it->second;
  pending_.erase(it);
  // A string, not an object: the page parses it itself, which is far cheaper than a
  // converted object graph and keeps the keys in the order they were written.
  GBytes* bytes = g_bytes_new_static(envelope.data(), envelope.size());
  JSCValue* value = jsc_value_new_string_from_bytes(pending.context, bytes);
  webkit_script_message_reply_return_value(pending.reply, value);
  g_object_unref(value);
  g_bytes_unref(bytes);
  release(pending);
  if (envelope.size() >= kLargeAnswerBytes) release_memory_soon();
}

void ReplyBook::release_memory_soon() {
  if (release_source_ != 0) return;
  release_source_ = g_timeout_add_full(
      G_PRIORITY_LOW, kReleaseDelayMs,
      [](gpointer data) -> gboolean {
        auto* book = static_cast<ReplyBook*>(data);
        book->release_source_ = 0;
        vantorel_core::platform::release_free_memory();
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
}

void ReplyBook::drop_all() {
  for (auto& [id, pending] : pending_) release(pending);
  pending_.clear();
}

}  // namespace vantorel_lib::webview
