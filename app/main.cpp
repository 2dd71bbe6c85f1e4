// The program: the profile's choice of data folder, the lock on every folder
// it writes (before anything is written there), the profile's set-up,
// logging, the start-up line, the hidden main window and the main loop; on
// the way out (window closed, SIGTERM, SIGINT) the window's geometry is saved
// and the log queue written out. Opened attachments stay where they were
// written, so that edits saved into them outlive the program.

#include <cstdio>
#include <cstdlib>
#include <expected>
#include <filesystem>
#include <string>

#include <glib-unix.h>
#include <gtk/gtk.h>

#include "app/app.hpp"
#include "app/glib_log.hpp"
#include "app/main_window.hpp"
#include "app/version.hpp"
#include "config/directories.hpp"
#include "config/instance_lock.hpp"
#include "config/profile.hpp"
#include "logging/init.hpp"
#include "logging/log.hpp"
#include "logging/panic_hook.hpp"

namespace {

using namespace vandorelle;

std::expected<std::filesystem::path, std::string> log_dir() {
  auto dir = config::logs::log_dir();
  if (!dir) return std::unexpected(dir.error().to_string());
  return *dir;
}

// A second start on a data folder in use ends with this status.
constexpr int kAlreadyRunningExit = 3;

gboolean quit_loop(gpointer loop) {
  g_main_loop_quit(static_cast<GMainLoop*>(loop));
  return G_SOURCE_CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
  // The test profile runs before logging exists (it may choose the data
  // directory the log goes to); what it logs is kept until logging starts.
  logging::hold_early_events();
  const auto profile = config::profile::select_from_env();
  // Held until the process ends: a second start on these folders must write
  // nothing (not even the test profile's set-up) and not open the
  // configuration and mail caches beside this one.
  auto instance = config::lock_data_folder();
  if (!instance && std::holds_alternative<config::InstanceLockError::AlreadyRunning>(instance.error().value)) {
    std::fprintf(stderr, "%s\n", instance.error().to_string().c_str());
    return kAlreadyRunningExit;
  }
  config::profile::activate(profile);
  auto guard = logging::init(log_dir());
  route_glib_logs();
  logging::install_panic_hook(log_dir());
  logging::info("vandorelle", "Vandorelle starting", {{"version", std::string(kVersion)}, {"os", "linux"}});
  if (!instance) logging::warn("vandorelle", instance.error().to_string());

  gtk_init(&argc, &argv);
  GtkWindow* window = create_main_window(saved_window_geometry());
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_unix_signal_add(SIGTERM, quit_loop, loop);
  g_unix_signal_add(SIGINT, quit_loop, loop);
  bool closed = false;
  {
    App app(window, boot_with_dispatcher(), [loop, &closed] {
      closed = true;
      g_main_loop_quit(loop);
    });
    g_main_loop_run(loop);
    // Ended by a signal: destroy the window as closing it does (its geometry is saved).
    if (!closed) gtk_widget_destroy(GTK_WIDGET(window));
  }
  guard.reset();
  // Effects still running on their workers must not meet the static
  // destructors that a normal exit would run under them.
  std::fflush(nullptr);
  std::_Exit(EXIT_SUCCESS);
}
