// GtkFileChooserNative for open and save, a message dialog for messages. Every path
// the save dialog returns is recorded so that exports can be limited to them.
#include "dialogs.hpp"

#include <string>

#include "desktop_window.hpp"
#include "scripted_dialogs.hpp"

namespace vantorel_lib::webview::dialogs {
namespace {

using nlohmann::json;

// Shows the native pickers and message boxes for the page and passes each result to the caller's
// resolver as JSON text. run() picks the route: a message box, a scripted answer if there is one,
// or a real file chooser. The native routes return as soon as the dialog is shown; the resolver
// then waits on the heap until the response handler calls it and frees it. Options come from the
// page, so text of the wrong type is read as empty.
std::string text_of(const json& options, const char* key) {
  return options.contains(key) && options[key].is_string() ? options[key].get<std::string>() : std::string();
}

void add_filters(GtkFileChooser* chooser, const json& options) {
  if (!options.contains("filters") || !options["filters"].is_array()) return;
  for (const auto& entry : options["filters"]) {
    if (!entry.is_object()) continue;
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, text_of(entry, "name").c_str());
    // An extension comes without its dot: "png" becomes the pattern "*.png". Entries that are not
    // strings are skipped.
    for (const auto& extension : entry.value("extensions", json::array())) {
      if (extension.is_string()) gtk_file_filter_add_pattern(filter, ("*." + extension.get<std::string>()).c_str());
    }
    // The chooser takes over the new filter's floating reference, so there is nothing to unref
    // here.
    gtk_file_chooser_add_filter(chooser, filter);
  }
}

// Lives until the dialog answers; the page's invocation waits without blocking the loop.
struct PendingChoice {
  // Not owned; the window has to outlive the open dialog, because the response handler reads its
  // services.
  DesktopWindow* window;
  bool save;
  InvokeResolver resolve;
};

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto* pending = static_cast<PendingChoice*>(data);
  // Stays null when the user cancels. That is still a successful answer, so the page has to test
  // for null and not for an error.
  json answer = nullptr;
  if (response == GTK_RESPONSE_ACCEPT) {
    if (gchar* chosen = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
      answer = std::string(chosen);
      g_free(chosen);
    }
  }
  auto* state = pending->window->services().state;
  // Recorded before the page hears of the path, so an export it starts in reply finds the path
  // already listed.
  if (pending->save && answer.is_string() && state != nullptr) state->save_dialog_paths.record(answer.get<std::string>());
  pending->resolve({true, answer.dump()});
  delete pending;
  // GTK does not own a native dialog, so the reference from its creation is dropped here.
  g_object_unref(dialog);
}

void choose(DesktopWindow& window, bool save, const json& options, InvokeResolver resolve) {
  const bool directory = options.value("directory", false);
  // Saving takes precedence: with save set, "directory" has no effect.
  const GtkFileChooserAction action = save ? GTK_FILE_CHOOSER_ACTION_SAVE
                                      : directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                  : GTK_FILE_CHOOSER_ACTION_OPEN;
  const std::string title = text_of(options, "title");
  GtkFileChooserNative* native =
      gtk_file_chooser_native_new(title.c_str(), window.gtk_window(), action, nullptr, nullptr);
  auto* chooser = GTK_FILE_CHOOSER(native);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  const std::string default_path = text_of(options, "defaultPath");
  if (!default_path.empty()) {
    if (save || default_path.find('/') == std::string::npos) {
      gtk_file_chooser_set_current_name(chooser, default_path.c_str());
    } else {
      gtk_file_chooser_set_current_folder(chooser, default_path.c_str());
    }
  }
  add_filters(chooser, options);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), TRUE);
  // on_response takes ownership and deletes this after answering.
  auto* pending = new PendingChoice{&window, save, std::move(resolve)};
  g_signal_connect(native, "response", G_CALLBACK(on_response), pending);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
}

// The scripted answers live with the window, made on the first picker call.
ScriptedDialogs* scripted_dialogs(DesktopWindow& window) {
  constexpr const char* kKey = "vantorel-scripted-dialogs";
  auto* owner = G_OBJECT(window.gtk_window());
  if (g_object_get_data(owner, kKey) == nullptr) {
    // A null result is not stored, so the next picker call asks again.
    auto scripted = ScriptedDialogs::from_environment(window.options().automation);
    if (!scripted) return nullptr;
    // The window object now owns the answers and deletes them when it is finalised, so the pointer
    // returned below is only borrowed.
    g_object_set_data_full(owner, kKey, scripted.release(),
                           [](gpointer data) { delete static_cast<ScriptedDialogs*>(data); });
  }
  return static_cast<ScriptedDialogs*>(g_object_get_data(owner, kKey));
}

// The response code is ignored: pressing OK and dismissing the box both answer true.
void on_message_response(GtkDialog* dialog, gint, gpointer data) {
  auto* resolve = static_cast<InvokeResolver*>(data);
  (*resolve)({true, "true"});
  delete resolve;
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

}  // namespace

void run(DesktopWindow& window, std::string_view kind, const json& options, InvokeResolver resolve) {
  if (kind == "message") {
    // The text goes through "%s" so that a percent sign in it, as in "50% done", is not taken for
    // a format.
    GtkWidget* dialog = gtk_message_dialog_new(window.gtk_window(), GTK_DIALOG_MODAL, GTK_MESSAGE_INFO,
                                               GTK_BUTTONS_OK, "%s", text_of(options, "message").c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), text_of(options, "title").c_str());
    // Signal data is a bare pointer, so the resolver moves to the heap; on_message_response
    // deletes it.
    g_signal_connect(dialog, "response", G_CALLBACK(on_message_response), new InvokeResolver(std::move(resolve)));
    gtk_widget_show(dialog);
    return;
  }
  const bool save = kind == "save";
  // A scripted answer resolves before run() returns, unlike a real dialog. Message boxes have
  // returned above and are not scripted.
  if (auto* scripted = scripted_dialogs(window)) {
    resolve({true, scripted->answer(save, options, window.services().state).dump()});
    return;
  }
  choose(window, save, options, std::move(resolve));
}

}  // namespace vantorel_lib::webview::dialogs
