// Building the window, its web view and the view's signal wiring.
#include "desktop_window.hpp"

#include <fmt/format.h>

#include "main_thread.hpp"
#include "vantorel_lib/app_icon.hpp"
#include "opener.hpp"
#include "vantorel_core/platform.hpp"
#include "vantorel_lib/logging.hpp"
#include "vantorel_lib/version.hpp"

namespace vantorel_lib::webview {
namespace {

// Builds the one top-level window and the WebKit view inside it, and decides what that view may
// load. The constructor goes from the outside in: web context with its two URI schemes, content
// manager for the page's messages, view, then the GTK window that holds it. Signal handlers are
// static functions that get the window back through their user data pointer. Nothing is loaded
// until show(), and both ways of closing save the window state and leave the GTK main loop, so the
// widgets are released in the destructor.
std::optional<std::filesystem::path> window_state_file(const context::AppContext& context) {
  auto config = vantorel_core::platform::user_config_dir();
  if (!config) return std::nullopt;
  return *config / context.identifier / ".window-state.json";
}

// Local storage and the rest of the page's data, kept across starts.
WebKitWebsiteDataManager* make_data_manager(const context::AppContext& context) {
  auto data = vantorel_core::platform::user_data_dir();
  const std::string base = data ? (*data / "Vantorel" / "webview").string() : std::string();
  // Without a user data directory the page still works, but its storage lives in memory and is
  // lost at exit. With /home/u/.local/share the base would be
  // /home/u/.local/share/Vantorel/webview, with the cache in a folder beneath it.
  if (base.empty()) return webkit_website_data_manager_new_ephemeral();
  auto cache = std::filesystem::path(base) / "cache";
  (void)context;
  return webkit_website_data_manager_new("base-data-directory", base.c_str(), "base-cache-directory",
                                         cache.c_str(), nullptr);
}

void set_default_icon(GtkWindow* window) {
  constexpr int kSize = 32;
  // The pixbuf borrows these bytes instead of copying them, so the vector lives on the heap and is
  // deleted by the callback once the last reference to the pixbuf goes. A row takes 32 * 4 = 128
  // bytes, the whole icon 4096.
  auto* pixels = new std::vector<std::uint8_t>(app_icon::draw_rgba(kSize));
  GdkPixbuf* icon = gdk_pixbuf_new_from_data(
      pixels->data(), GDK_COLORSPACE_RGB, TRUE, 8, kSize, kSize, kSize * 4,
      [](guchar*, gpointer data) { delete static_cast<std::vector<std::uint8_t>*>(data); }, pixels);
  gtk_window_set_icon(window, icon);
  // The window holds its own reference by now; this drops only ours.
  g_object_unref(icon);
}

// The path is appended without a separator, so start_path has to bring its leading slash;
// otherwise the result would fail the prefix test in page_is_local().
std::string start_uri(const context::AppContext& context) {
  return fmt::format("app://{}{}", context::kLoopbackHost, context.window.start_path);
}

}  // namespace

DesktopWindow::DesktopWindow(const context::AppContext& context, WindowOptions options)
    : context_(context),
      options_(std::move(options)),
      events_([this](const std::string& script) {
        // view_ is still null when this lambda is made and is read only when a script runs. The -1
        // means the text ends at its NUL; the script's result is not awaited.
        webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
      }),
      window_state_(window_state_file(context)) {
  services_.app = this;

  WebKitWebsiteDataManager* data_manager = make_data_manager(context_);
  web_context_ = webkit_web_context_new_with_website_data_manager(data_manager);
  g_object_unref(data_manager);
  // Both schemes are in place before the view exists, so its first request already finds a
  // handler.
  webkit_web_context_register_uri_scheme(web_context_, "app", on_app_scheme, this, nullptr);
  webkit_web_context_register_uri_scheme(web_context_, "asset", on_asset_scheme, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_);
  for (const char* scheme : {"app", "asset"}) {
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
  }
  if (options_.automation) {
    webkit_web_context_set_automation_allowed(web_context_, TRUE);
    g_signal_connect(web_context_, "automation-started", G_CALLBACK(on_automation_started), this);
  }

  content_manager_ = webkit_user_content_manager_new();
  // Connected before the handler is registered, so no message can arrive unheard. The detail after
  // "::" must equal the name registered on the next line.
  g_signal_connect(content_manager_, "script-message-with-reply-received::ipc", G_CALLBACK(on_ipc_message), this);
  webkit_user_content_manager_register_script_message_handler_with_reply(content_manager_, "ipc", nullptr);

  // These properties can be set only at construction, which is why the view comes from
  // g_object_new.
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_, "user-content-manager",
                                       content_manager_, "is-controlled-by-automation",
                                       static_cast<gboolean>(options_.automation), nullptr));
  // Takes over the floating reference. The container adds its own later, so view_ stays valid even
  // after the window has been destroyed.
  g_object_ref_sink(view_);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view_, "close", G_CALLBACK(on_view_close), this);

  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  g_object_ref_sink(window_);
  gtk_window_set_title(window_, context_.window.title.c_str());
  set_default_icon(window_);
  gtk_window_set_decorated(window_, context_.window.decorations);
  gtk_window_set_resizable(window_, context_.window.resizable);
  gtk_window_set_default_size(window_, context_.window.width, context_.window.height);
  // Only the two minimum fields count, because GDK_HINT_MIN_SIZE is the only flag passed.
  GdkGeometry limits{};
  limits.min_width = context_.window.min_width;
  limits.min_height = context_.window.min_height;
  gtk_window_set_geometry_hints(window_, nullptr, &limits, GDK_HINT_MIN_SIZE);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_close_request), this);
  window_state_.attach(window_, context_.window.label.c_str());
}

// Destroying the window makes GTK let go of it and of its child; the unrefs then give back the
// references the constructor took, from the view outwards to the context it was built on.
DesktopWindow::~DesktopWindow() {
  if (window_ != nullptr) {
    gtk_widget_destroy(GTK_WIDGET(window_));
    g_object_unref(window_);
  }
  if (view_ != nullptr) g_object_unref(view_);
  if (content_manager_ != nullptr) g_object_unref(content_manager_);
  if (web_context_ != nullptr) g_object_unref(web_context_);
}

void DesktopWindow::show() {
  gtk_widget_show_all(GTK_WIDGET(window_));
  webkit_web_view_load_uri(view_, start_uri(context_).c_str());
}

void DesktopWindow::hide() {
  if (window_ != nullptr) gtk_widget_hide(GTK_WIDGET(window_));
  // The page's process has nothing left to do; left alone it lingers for seconds.
  if (view_ != nullptr) webkit_web_view_terminate_web_process(view_);
}

void DesktopWindow::present() {
  // Showing the top level is enough here, since show() has already made its children visible.
  gtk_widget_show(GTK_WIDGET(window_));
  gtk_window_deiconify(window_);
  gtk_window_present(window_);
}

void DesktopWindow::emit(std::string_view event, std::string_view payload_json) {
  events_.emit(event, payload_json);
}

// The slash that ends the prefix matters: without it, a host that merely begins with ours would
// match too. The URI is null until something has been loaded, which counts as not local. The IPC
// handler relies on this to refuse application commands to other pages.
bool DesktopWindow::page_is_local() const {
  const char* uri = webkit_web_view_get_uri(view_);
  const std::string prefix = fmt::format("app://{}/", context::kLoopbackHost);
  return uri != nullptr && std::string_view(uri).starts_with(prefix);
}

gboolean DesktopWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                         WebKitPolicyDecisionType type, gpointer) {
  // Responses keep WebKit's default handling. The two remaining types, navigation and new window,
  // both carry a navigation decision, so the cast below holds.
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const std::string uri = webkit_uri_request_get_uri(request);
  const bool own_page = uri.starts_with(fmt::format("app://{}/", context::kLoopbackHost));
  // A new-window request fails this test even for our own page, and so falls through to be
  // ignored.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && own_page) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  // The page never leaves the app scheme and opens no second window: a followed link
  // goes to the system's handler, within the opener's scope.
  if (webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED) {
    (void)opener::open_url(uri);
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// Acts at the start of a load, before the new document's scripts can subscribe; clearing any later
// could wipe their fresh listeners. The reset also moves the hub to a new generation, so scripts
// already queued for the old page are discarded when their turn comes.
void DesktopWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  // A new document has none of the old one's listeners, channels or pending calls.
  if (event != WEBKIT_LOAD_STARTED) return;
  auto* window = static_cast<DesktopWindow*>(self);
  window->events_.reset();
  window->replies_->drop_all();
}

void DesktopWindow::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "vantorel");
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), self);
}

// Hands the session the existing view instead of making one, which works because that view was
// constructed as controlled by automation. A further request gets null.
WebKitWebView* DesktopWindow::on_automation_create_view(WebKitAutomationSession*, gpointer self) {
  auto* window = static_cast<DesktopWindow*>(self);
  if (window->handed_to_automation_) return nullptr;  // one window only
  window->handed_to_automation_ = true;
  return window->view_;
}

// The state is saved while the window still exists. Returning TRUE keeps GTK from destroying it,
// so window_ stays valid for the code that runs after the main loop.
gboolean DesktopWindow::on_close_request(GtkWidget*, GdkEvent*, gpointer self) {
  static_cast<DesktopWindow*>(self)->window_state_.save();
  gtk_main_quit();
  return TRUE;
}

// Emitted when the page closes itself from script, which sends no delete-event, so the same steps
// are repeated here.
void DesktopWindow::on_view_close(WebKitWebView*, gpointer self) {
  static_cast<DesktopWindow*>(self)->window_state_.save();
  gtk_main_quit();
}

}  // namespace vantorel_lib::webview
