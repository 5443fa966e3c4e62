// The app scheme (the embedded front end) and the asset scheme (files of the open
// vault by absolute path).
#include <fmt/format.h>
#include <libsoup/soup.h>

#include "desktop_window.hpp"
#include "vantorel_lib/asset_response.hpp"
#include "vantorel_lib/vault_files.hpp"

namespace vantorel_lib::webview {
namespace {

void finish(WebKitURISchemeRequest* request, int status, const std::string& content_type, std::string body,
            const std::optional<std::string>& policy) {
  auto* bytes = g_bytes_new(body.data(), body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(body.size()));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
  webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", "*");
  if (policy) soup_message_headers_append(headers, "Content-Security-Policy", policy->c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

}  // namespace

void DesktopWindow::on_app_scheme(WebKitURISchemeRequest* request, gpointer self) {
  const auto* window = static_cast<DesktopWindow*>(self);
  const char* path = webkit_uri_scheme_request_get_path(request);
  auto answer = frontend::answer_request(*window->context_.assets, window->context_.content_security_policy,
                                         path != nullptr ? path : "");
  finish(request, answer.status, answer.content_type, std::move(answer.body), answer.content_security_policy);
}

void DesktopWindow::on_asset_scheme(WebKitURISchemeRequest* request, gpointer self) {
  const auto* window = static_cast<DesktopWindow*>(self);
  const char* path = webkit_uri_scheme_request_get_path(request);
  auto answer = vault_files::serve(window->services_.state, path != nullptr ? path : "");
  finish(request, answer.status, answer.content_type, std::move(answer.body), std::nullopt);
}

}  // namespace vantorel_lib::webview
