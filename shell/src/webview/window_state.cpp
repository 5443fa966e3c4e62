// Reading and writing the window-state file; writes are coalesced over a short delay.
#include "window_state.hpp"

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "vantorel_core/atomic_file.hpp"

namespace vantorel_lib::webview {
namespace {

// Restores a window's geometry and flags from a JSON file keyed by window label, and saves them
// again as the window changes. Attaching applies the saved entry and connects two signals; both
// lead to one delayed save, which reads the window and rewrites its own entry. A file that is
// missing, malformed or not a JSON object counts as empty, and without a file path nothing is read
// or written.
nlohmann::json read_all_states(const std::filesystem::path& file) {
  std::ifstream in(file);
  if (!in) return nlohmann::json::object();
  auto parsed = nlohmann::json::parse(in, nullptr, false);
  return parsed.is_object() ? parsed : nlohmann::json::object();
}

}  // namespace

WindowState::WindowState(std::optional<std::filesystem::path> file) : file_(std::move(file)) {}

WindowState::~WindowState() {
  // The timer's callback holds a bare pointer to this object, so it must not fire after
  // destruction. A save still waiting is dropped.
  if (pending_save_ != 0) g_source_remove(pending_save_);
}

void WindowState::attach(GtkWindow* window, const char* label) {
  window_ = window;
  label_ = label;
  if (file_) {
    const auto all = read_all_states(*file_);
    if (all.contains(label) && all[label].is_object()) {
      const auto& saved = all[label];
      const int width = saved.value("width", 0);
      const int height = saved.value("height", 0);
      // A missing dimension reads as 0, so the size is applied only when both are present and
      // positive.
      if (width > 0 && height > 0) gtk_window_set_default_size(window, width, height);
      if (saved.contains("x") && saved.contains("y") && saved["x"].is_number_integer()) {
        gtk_window_move(window, saved["x"].get<int>(), saved["y"].get<int>());
      }
      gtk_window_set_decorated(window, saved.value("decorated", true));
      // Done after the default size is set, which leaves the window a normal size to return to.
      if (saved.value("maximized", false)) gtk_window_maximize(window);
      if (saved.value("fullscreen", false)) gtk_window_fullscreen(window);
    }
  }
  g_signal_connect(window, "configure-event", G_CALLBACK(on_configure), this);
  g_signal_connect(window, "window-state-event", G_CALLBACK(on_window_state), this);
}

gboolean WindowState::on_configure(GtkWidget*, GdkEvent*, gpointer self) {
  static_cast<WindowState*>(self)->schedule_save();
  // FALSE lets the event go on to GTK's other handlers.
  return FALSE;
}

gboolean WindowState::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self) {
  auto* state = static_cast<WindowState*>(self);
  state->current_.maximized = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
  state->current_.fullscreen = (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  state->schedule_save();
  return FALSE;
}

void WindowState::schedule_save() {
  // The first change starts the timer and later ones do not restart it: changes at 0, 50 and 100
  // ms give one save at about 150 ms, with the state of that moment.
  if (!file_ || pending_save_ != 0) return;
  pending_save_ = g_timeout_add(
      150,
      [](gpointer self) -> gboolean {
        auto* state = static_cast<WindowState*>(self);
        // Cleared first, because this source ends with the callback: later changes can start a new
        // timer, and the destructor will not remove a finished one.
        state->pending_save_ = 0;
        state->save();
        return G_SOURCE_REMOVE;
      },
      this);
}

void WindowState::save() {
  if (!file_ || window_ == nullptr) return;
  // A maximised or full-screen window keeps the size it returns to.
  if (!current_.maximized && !current_.fullscreen) {
    gtk_window_get_size(window_, &current_.width, &current_.height);
    int x = 0, y = 0;
    gtk_window_get_position(window_, &x, &y);
    current_.x = x;
    current_.y = y;
  }
  current_.visible = gtk_widget_get_visible(GTK_WIDGET(window_));
  current_.decorated = gtk_window_get_decorated(window_);
  // Without a usable size nothing is written, and the entry already in the file stays.
  if (current_.width <= 0 || current_.height <= 0) return;
  // Read again just before writing, so the entries of other labels are kept.
  auto all = read_all_states(*file_);
  nlohmann::json entry = {{"width", current_.width},       {"height", current_.height},
                          {"maximized", current_.maximized}, {"visible", current_.visible},
                          {"decorated", current_.decorated}, {"fullscreen", current_.fullscreen}};
  if (current_.x && current_.y) {
    entry["x"] = *current_.x;
    entry["y"] = *current_.y;
  }
  all[label_] = entry;
  std::error_code ignored;
  std::filesystem::create_directories(file_->parent_path(), ignored);
  (void)vantorel_core::atomic_file::write(*file_, all.dump(2));
}

}  // namespace vantorel_lib::webview
