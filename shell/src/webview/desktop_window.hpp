#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <webkit2/webkit2.h>

#include "event_hub.hpp"
#include "reply_book.hpp"
#include "resource_table.hpp"
#include "vantorel_lib/app_context.hpp"
#include "vantorel_lib/app_handle.hpp"
#include "vantorel_lib/invoke.hpp"
#include "window_state.hpp"

// The one window "main": a WebKit view serving the embedded front end through the
// app scheme, local files through the asset scheme, and the page's IPC bridge.
namespace vantorel_lib::webview {

struct WindowOptions {
  bool automation = false;
  std::vector<std::string> argv;  // for a restart
};

class DesktopWindow final : public AppHandle {
 public:
  DesktopWindow(const context::AppContext& context, WindowOptions options);
  ~DesktopWindow() override;
  DesktopWindow(const DesktopWindow&) = delete;
  DesktopWindow& operator=(const DesktopWindow&) = delete;

  // Completed by the start-up before the window is shown.
  InvokeServices& services() { return services_; }

  void show();
  // The program is ending: the window goes at once, before the teardown behind it.
  void hide();
  // Shows, un-minimises and focuses the window (a second launch asked for it).
  void present();
  void emit(std::string_view event, std::string_view payload_json) override;

  const context::AppContext& context() const { return context_; }
  EventHub& events() { return events_; }
  ResourceTable& resources() { return resources_; }
  GtkWindow* gtk_window() const { return window_; }
  WebKitWebView* view() const { return view_; }
  const WindowOptions& options() const { return options_; }
  // Whether the view shows a page of our own app scheme.
  bool page_is_local() const;

 private:
  static void on_app_scheme(WebKitURISchemeRequest* request, gpointer self);
  static void on_asset_scheme(WebKitURISchemeRequest* request, gpointer self);
  static gboolean on_ipc_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                                 gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self);
  static WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer self);
  static gboolean on_close_request(GtkWidget*, GdkEvent*, gpointer self);
  static void on_view_close(WebKitWebView*, gpointer self);

  void handle_ipc(std::string command, std::string args_json, WebKitScriptMessageReply* reply);

  const context::AppContext& context_;
  WindowOptions options_;
  InvokeServices services_;
  EventHub events_;
  // Shared only so that answers posted from other threads can find out it is gone.
  std::shared_ptr<ReplyBook> replies_ = std::make_shared<ReplyBook>();
  ResourceTable resources_;
  WindowState window_state_;
  WebKitWebContext* web_context_ = nullptr;
  WebKitUserContentManager* content_manager_ = nullptr;
  WebKitWebView* view_ = nullptr;
  GtkWindow* window_ = nullptr;
  bool handed_to_automation_ = false;
};

}  // namespace vantorel_lib::webview
