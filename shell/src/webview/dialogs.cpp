// GtkFileChooserNative for open and save, a message dialog for messages. Every path
// the save dialog returns is recorded so that exports can be limited to them.
#include "dialogs.hpp"

#include <string>

#include "desktop_window.hpp"

namespace vantorel_lib::webview::dialogs {
namespace {

using nlohmann::json;

std::string text_of(const json& options, const char* key) {
  return options.contains(key) && options[key].is_string() ? options[key].get<std::string>() : std::string();
}

void add_filters(GtkFileChooser* chooser, const json& options) {
  if (!options.contains("filters") || !options["filters"].is_array()) return;
  for (const auto& entry : options["filters"]) {
    if (!entry.is_object()) continue;
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, text_of(entry, "name").c_str());
    for (const auto& extension : entry.value("extensions", json::array())) {
      if (extension.is_string()) gtk_file_filter_add_pattern(filter, ("*." + extension.get<std::string>()).c_str());
    }
    gtk_file_chooser_add_filter(chooser, filter);
  }
}

json choose(DesktopWindow& window, bool save, const json& options) {
  const bool directory = options.value("directory", false);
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
  json answer = nullptr;
  if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(native)) == GTK_RESPONSE_ACCEPT) {
    if (gchar* chosen = gtk_file_chooser_get_filename(chooser)) {
      answer = std::string(chosen);
      g_free(chosen);
    }
  }
  g_object_unref(native);
  return answer;
}

}  // namespace

void run(DesktopWindow& window, std::string_view kind, const json& options, InvokeResolver resolve) {
  if (kind == "message") {
    GtkWidget* dialog = gtk_message_dialog_new(window.gtk_window(), GTK_DIALOG_MODAL, GTK_MESSAGE_INFO,
                                               GTK_BUTTONS_OK, "%s", text_of(options, "message").c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), text_of(options, "title").c_str());
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
    resolve({true, "true"});
    return;
  }
  const bool save = kind == "save";
  json chosen = choose(window, save, options);
  if (save && chosen.is_string() && window.services().state != nullptr) {
    window.services().state->save_dialog_paths.record(chosen.get<std::string>());
  }
  resolve({true, chosen.dump()});
}

}  // namespace vantorel_lib::webview::dialogs
