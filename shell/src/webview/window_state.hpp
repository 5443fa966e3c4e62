#pragma once

#include <filesystem>
#include <optional>

#include <gtk/gtk.h>

// ".window-state.json": the window's size, position, maximised, visible, decorations
// and full-screen state, restored at start and saved on every change.
namespace vantorel_lib::webview {

struct WindowGeometry {
  int width = 0;
  int height = 0;
  std::optional<int> x, y;
  bool maximized = false;
  bool visible = true;
  bool decorated = true;
  bool fullscreen = false;
};

class WindowState {
 public:
  // `file` none: nothing is restored or saved.
  explicit WindowState(std::optional<std::filesystem::path> file);
  ~WindowState();

  // Applies the saved state of `label` before the window is shown, then follows it.
  void attach(GtkWindow* window, const char* label);
  void save();

 private:
  static gboolean on_configure(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self);
  void schedule_save();

  std::optional<std::filesystem::path> file_;
  GtkWindow* window_ = nullptr;
  const char* label_ = "main";
  WindowGeometry current_;
  guint pending_save_ = 0;
};

}  // namespace vantorel_lib::webview
