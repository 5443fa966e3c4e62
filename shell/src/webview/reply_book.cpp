// Replies held on the main thread until their answer arrives.
#include "reply_book.hpp"

namespace vantorel_lib::webview {

ReplyBook::ReplyBook() = default;

ReplyBook::~ReplyBook() {
  drop_all();
  if (values_ != nullptr) g_object_unref(values_);
}

std::uint64_t ReplyBook::hold(WebKitScriptMessageReply* reply) {
  const std::uint64_t id = next_id_++;
  pending_.emplace(id, webkit_script_message_reply_ref(reply));
  return id;
}

void ReplyBook::answer(std::uint64_t id, const std::string& envelope) {
  auto it = pending_.find(id);
  if (it == pending_.end()) return;
  WebKitScriptMessageReply* reply = it->second;
  pending_.erase(it);
  // A string, not an object: the page parses it itself, which is far cheaper than a
  // converted object graph and keeps the keys in the order they were written.
  // The reply's value is copied out when it is returned, but its string stays in the
  // context's heap until a collection, which a context that runs no script never
  // starts: a large answer gets a context (and heap) of its own, released right after.
  const bool large = envelope.size() >= kOwnContextBytes;
  if (values_ == nullptr && !large) values_ = jsc_context_new();
  JSCContext* context = large ? jsc_context_new() : values_;
  GBytes* bytes = g_bytes_new_static(envelope.data(), envelope.size());
  JSCValue* value = jsc_value_new_string_from_bytes(context, bytes);
  webkit_script_message_reply_return_value(reply, value);
  g_object_unref(value);
  g_bytes_unref(bytes);
  if (large) g_object_unref(context);
  webkit_script_message_reply_unref(reply);
}

void ReplyBook::drop_all() {
  for (auto& [id, reply] : pending_) webkit_script_message_reply_unref(reply);
  pending_.clear();
}

}  // namespace vantorel_lib::webview
