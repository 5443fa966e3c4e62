// The app scheme (the embedded front end) and the asset scheme (files of the open
// vault by absolute path, found, opened and read away from the window's thread).
#include <gio/gunixinputstream.h>
#include <unistd.h>

#include <boost/asio/post.hpp>
#include <fmt/format.h>
#include <libsoup/soup.h>

#include "desktop_window.hpp"
#include "main_thread.hpp"
#include "vantorel_lib/asset_response.hpp"
#include "vantorel_lib/vault_files.hpp"

namespace vantorel_lib::webview {
namespace {

struct ExtraHeader {
  const char* name;
  std::string value;
};

// `stream` gives the body, `length` bytes; WebKit reads it in chunks as the page takes them.
void finish_with_stream(WebKitURISchemeRequest* request, int status, const std::string& content_type,
                        GInputStream* stream, std::uint64_t length, const std::vector<ExtraHeader>& extra) {
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(length));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
  webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", "*");
  for (const auto& header : extra) soup_message_headers_append(headers, header.name, header.value.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

void finish(WebKitURISchemeRequest* request, int status, const std::string& content_type, std::string body,
            const std::vector<ExtraHeader>& extra) {
  auto* text = new std::string(std::move(body));
  GBytes* bytes = g_bytes_new_with_free_func(text->data(), text->size(),
                                             [](gpointer data) { delete static_cast<std::string*>(data); }, text);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  finish_with_stream(request, status, content_type, stream, g_bytes_get_size(bytes), extra);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

void finish_file(WebKitURISchemeRequest* request, vault_files::FileAnswer answer) {
  std::vector<ExtraHeader> extra{{"Accept-Ranges", "bytes"}};
  if (answer.content_range) extra.push_back({"Content-Range", *answer.content_range});
  if (!answer.file.valid()) {
    finish(request, answer.status, answer.content_type, std::move(answer.body), extra);
    return;
  }
  // The stream owns a descriptor of its own; reads of a regular file run on GIO's
  // worker threads.
  GInputStream* stream = g_unix_input_stream_new(::dup(answer.file.get()), TRUE);
  finish_with_stream(request, answer.status, answer.content_type, stream, answer.length, extra);
  g_object_unref(stream);
}

}  // namespace

void DesktopWindow::on_app_scheme(WebKitURISchemeRequest* request, gpointer self) {
  const auto* window = static_cast<DesktopWindow*>(self);
  const char* path = webkit_uri_scheme_request_get_path(request);
  auto answer = frontend::answer_request(*window->context_.assets, window->context_.content_security_policy,
                                         path != nullptr ? path : "");
  std::vector<ExtraHeader> extra;
  if (answer.content_security_policy) extra.push_back({"Content-Security-Policy", *answer.content_security_policy});
  finish(request, answer.status, answer.content_type, std::move(answer.body), extra);
}

// The request is held and finished on the main thread; only its path and Range header
// travel to the blocking pool, where a pipe or a slow disk can only hold a worker.
void DesktopWindow::on_asset_scheme(WebKitURISchemeRequest* request, gpointer self) {
  const auto* window = static_cast<DesktopWindow*>(self);
  const char* path = webkit_uri_scheme_request_get_path(request);
  std::string range;
  if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
    if (const char* value = soup_message_headers_get_one(headers, "Range")) range = value;
  }
  g_object_ref(request);
  boost::asio::post(window->services_.blocking, [state = window->services_.state, request,
                                                  path = std::string(path != nullptr ? path : ""),
                                                  range = std::move(range)]() mutable {
    auto answer = std::make_shared<vault_files::FileAnswer>(vault_files::open(state, path, range));
    post_to_main([request, answer] {
      finish_file(request, std::move(*answer));
      g_object_unref(request);
    });
  });
}

}  // namespace vantorel_lib::webview
