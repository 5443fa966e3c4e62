// The desktop start-up: logging, the single-instance check, the shared state and
// runtime, the application context, the window and its set-up step, then the loop.
#include "vantorel_lib/desktop.hpp"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <thread>

#include <boost/asio/post.hpp>

#include "context/context_thread.hpp"
#include "vantorel_lib/auto_open.hpp"
#include "vantorel_lib/embed_engine.hpp"
#include "vantorel_lib/embed_worker.hpp"
#include "vantorel_lib/logging.hpp"
#include "vantorel_lib/model_folder.hpp"
#include "vantorel_lib/panic_log.hpp"
#include "vantorel_lib/runtime.hpp"
#include "vantorel_lib/single_instance.hpp"
#include "vantorel_lib/vault_session.hpp"
#include "webview/desktop_window.hpp"

namespace vantorel_lib {
namespace {

namespace fs = std::filesystem;

bool automation_requested(const std::vector<std::string>& argv) {
  for (const auto& argument : argv) {
    if (argument == "--automation") return true;
  }
  const char* variable = std::getenv("VANTOREL_AUTOMATION");
  return variable != nullptr && std::string_view(variable) == "1";
}

// The installed layout keeps resources in <prefix>/share/vantorel, a build tree next
// to the program.
std::optional<fs::path> resource_folder() {
  auto exe = model_folder::executable_path();
  if (!exe) return std::nullopt;
  const fs::path dir = exe->parent_path();
  std::error_code ignored;
  const fs::path installed = dir / ".." / "share" / "vantorel";
  if (fs::is_directory(installed, ignored)) return installed.lexically_normal();
  return dir;
}

std::optional<fs::path> choose_model_folder() {
  std::error_code error;
  const fs::path cwd = fs::current_path(error);
  return model_folder::first_with_model(model_folder::desktop_candidates(resource_folder(), error ? "." : cwd));
}

// From the window's closing (or a signal) to the end of the process, whatever still runs.
constexpr auto kExitBound = std::chrono::milliseconds(1000);

// Ends the process with status 0 once `bound` has passed, should the orderly teardown
// wait on something that does not end (a command blocked on another process's lock, a
// long embedding pass). The files are safe either way: notes are replaced whole and
// the database keeps its journal.
void end_after(std::chrono::milliseconds bound) {
  std::thread([bound] {
    std::this_thread::sleep_for(bound);
    std::fflush(stdout);
    std::_Exit(0);
  }).detach();
}

// The runtime is the last member, so it outlives everything that holds timers or work
// on it; the destructor stops the vault's own tasks, then the runtime, before any
// member goes.
struct Desktop {
  Runtime runtime;
  state::AppState state;
  std::shared_ptr<embed_engine::EmbedEngine> engine;
  std::unique_ptr<webview::DesktopWindow> window;
  std::unique_ptr<single_instance::Guard> instance;

  Desktop() = default;
  Desktop(const Desktop&) = delete;
  Desktop& operator=(const Desktop&) = delete;
  ~Desktop() { wind_down(); }

  void wind_down() {
    if (window) window->hide();
    // The session's sync task and watcher are stopped while the runtime that runs
    // their timers still exists. A command that keeps the state's lock past the bound
    // leaves the end to `end_after`.
    std::shared_ptr<state::VaultSession> session;
    const auto give_up = std::chrono::steady_clock::now() + kExitBound;
    while (!state.lock.try_lock()) {
      if (std::chrono::steady_clock::now() > give_up) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    session = std::move(state.session);
    state.lock.unlock();
    session.reset();
    runtime.shut_down();
  }
};

// Runs once when the loop is ready.
void setup(Desktop& desktop) {
  boost::asio::post(desktop.runtime.tasks(),
                    [&desktop] { auto_open::auto_open_last_vault(*desktop.window, desktop.state); });
  desktop.engine = std::make_shared<embed_engine::EmbedEngine>(choose_model_folder());
  desktop.window->services().engine = desktop.engine.get();
  embed_worker::spawn(*desktop.window, desktop.state, desktop.engine, desktop.runtime.tasks());
}

gboolean quit_on_signal(gpointer) {
  gtk_main_quit();
  return G_SOURCE_CONTINUE;
}

}  // namespace

int run_desktop(const std::vector<std::string>& argv) {
  install_panic_logger(panic_log_location());
  logging::install(stdout, logging::filter_from_env(), logging::colours_from_env());

  Desktop desktop;
  // A second launch only brings the running window forward.
  if (auto folder = single_instance::runtime_folder()) {
    bool failed = false;
    desktop.instance = single_instance::acquire(*folder, failed);
    if (!desktop.instance && !failed) return 0;
  }

  const context::AppContext app_context = context::build_on_large_stack(frontend::embedded_assets());

  int gtk_argc = 1;
  char program[] = "vantorel";
  char* gtk_argv_storage[] = {program, nullptr};
  char** gtk_argv = gtk_argv_storage;
  if (!gtk_init_check(&gtk_argc, &gtk_argv)) {
    throw std::runtime_error("running the application failed: cannot open a display");
  }

  desktop.window = std::make_unique<webview::DesktopWindow>(
      app_context, webview::WindowOptions{automation_requested(argv), argv});
  auto& services = desktop.window->services();
  services.state = &desktop.state;
  desktop.state.runtime = desktop.runtime.tasks();  // before the auto-open task can open a vault
  services.tasks = desktop.runtime.tasks();
  services.blocking = desktop.runtime.blocking();

  if (desktop.instance) {
    g_unix_fd_add(
        desktop.instance->listen_fd(), G_IO_IN,
        [](gint, GIOCondition, gpointer data) -> gboolean {
          auto* running = static_cast<Desktop*>(data);
          running->instance->accept_one();
          running->window->present();
          return G_SOURCE_CONTINUE;
        },
        &desktop);
  }
  g_unix_signal_add(SIGTERM, quit_on_signal, nullptr);
  g_unix_signal_add(SIGINT, quit_on_signal, nullptr);
  g_idle_add_full(
      G_PRIORITY_HIGH,
      [](gpointer data) -> gboolean {
        setup(*static_cast<Desktop*>(data));
        return G_SOURCE_REMOVE;
      },
      &desktop, nullptr);

  desktop.window->show();
  gtk_main();
  end_after(kExitBound);
  desktop.wind_down();
  return 0;
}

}  // namespace vantorel_lib
