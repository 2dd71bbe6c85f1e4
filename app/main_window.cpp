/*
 * Creates the main window, keeps its geometry on disk and decides when it is first shown. Geometry
 * is stored in physical pixels, while GTK's move and resize calls take logical ones, so values are
 * converted by the scale factor on the way in and out. `persist_window_geometry` keeps a copy of
 * the geometry up to date on the window object and saves it on close and destroy.
 * `reveal_window_after_first_paint` places the hidden window, then shows it on page load or on a
 * timeout, whichever comes first.
 */
#include "app/main_window.hpp"

#include <memory>
#include <vector>

#include <fmt/format.h>
#include <gtk/gtk.h>

#include "app/ui/web_shell.hpp"
#include "config/directories.hpp"
#include "logging/log.hpp"

namespace vandorelle {
namespace {

constexpr std::string_view kLogTarget = "vandorelle";

int scale_of(GtkWindow* window) { return gtk_widget_get_scale_factor(GTK_WIDGET(window)); }

// Physical → logical for the window layer's move and resize calls.
int logical(std::int64_t physical, int scale) {
  // Rounds to the nearest, halves away from zero, alike on both sides of zero: at scale 2, 5 gives
  // (5 + 1) / 2 = 3 and -5 gives -3. Positions can be negative when a window hangs over the left
  // or top edge.
  return static_cast<int>(physical >= 0 ? (physical + scale / 2) / scale : -((-physical + scale / 2) / scale));
}

void place(GtkWindow* window, const PixelRect& rect) {
  const int scale = scale_of(window);
  gtk_window_move(window, logical(rect.x, scale), logical(rect.y, scale));
  // GTK refuses a size below 1, which a tiny or zero saved size would round to.
  gtk_window_resize(window, std::max(1, logical(rect.width, scale)), std::max(1, logical(rect.height, scale)));
}

// Uses the monitor's own scale, which may differ from that of the window.
PixelRect monitor_rect(GdkMonitor* monitor) {
  GdkRectangle r;
  gdk_monitor_get_geometry(monitor, &r);
  const int scale = gdk_monitor_get_scale_factor(monitor);
  return {physical_position(r.x, scale), physical_position(r.y, scale), physical_size(r.width, scale),
          physical_size(r.height, scale)};
}

// The position the move operation takes and the outer size (frame included;
// a window that is not mapped yet has no frame, so its inner size stands in).
PixelRect outer_rect(GtkWindow* window) {
  const int scale = scale_of(window);
  int x = 0, y = 0, width = 0, height = 0;
  gtk_window_get_position(window, &x, &y);
  gtk_window_get_size(window, &width, &height);
  // The frame replaces only the size; the position stays the one GTK reported.
  if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window)); gdk != nullptr && gtk_widget_get_mapped(GTK_WIDGET(window))) {
    GdkRectangle frame;
    gdk_window_get_frame_extents(gdk, &frame);
    width = frame.width;
    height = frame.height;
  }
  return {physical_position(x, scale), physical_position(y, scale), physical_size(width, scale),
          physical_size(height, scale)};
}

void warn_geometry(bool saving, const config::ConfigError& error) {
  if (saving) {
    logging::warn(kLogTarget, fmt::format("could not save window geometry: {}", error.to_string()));
  } else {
    logging::warn(kLogTarget, fmt::format("could not load window geometry: {}", error.to_string()));
  }
}

// `saving` only picks the wording of the warning. Without a configuration directory there is no
// store, and callers carry on without one.
std::optional<config::window::WindowStore> window_store(bool saving) {
  auto dir = config::config_dir();
  if (!dir) {
    warn_geometry(saving, dir.error());
    return std::nullopt;
  }
  return config::window::WindowStore::create(*dir / "window.json");
}

}  // namespace

GtkWindow* create_main_window(const std::optional<WindowGeometry>& saved) {
  auto* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window, kWindowTitle);
  if (saved) place(window, PixelRect{saved->x, saved->y, saved->width, saved->height});
  return window;
}

std::optional<WindowGeometry> saved_window_geometry() {
  auto store = window_store(false);
  if (!store) return std::nullopt;
  auto loaded = store->load();
  // A failed load reads as nothing saved, so that start-up goes on.
  if (!loaded) {
    warn_geometry(false, loaded.error());
    return std::nullopt;
  }
  return *loaded;
}

namespace {

// Takes the size without the frame, unlike `outer_rect`, because `gtk_window_resize` in `place`
// expects it so; a size with the frame would make the window grow at each start.
WindowGeometry current_geometry(GtkWindow* window) {
  const int scale = scale_of(window);
  int x = 0, y = 0, width = 0, height = 0;
  gtk_window_get_position(window, &x, &y);
  gtk_window_get_size(window, &width, &height);
  return {physical_position(x, scale), physical_position(y, scale), physical_size(width, scale),
          physical_size(height, scale), gtk_window_is_maximized(window) != FALSE};
}

void save(const WindowGeometry& geometry) {
  auto store = window_store(true);
  if (!store) return;
  if (auto saved = store->save(geometry); !saved) warn_geometry(true, saved.error());
}

// While the window is being destroyed it no longer reports its geometry, so
// the destroy handler saves the last one seen while it lived.
constexpr const char* kLastGeometry = "vandorelle-last-geometry";

// Does nothing until `persist_window_geometry` has attached the copy to the window.
void remember_geometry(GtkWindow* window) {
  auto* last = static_cast<WindowGeometry*>(g_object_get_data(G_OBJECT(window), kLastGeometry));
  if (last != nullptr) *last = current_geometry(window);
}

}  // namespace

void save_window_geometry(GtkWindow* window) { save(current_geometry(window)); }

// Configure and state events refresh the attached copy. Closing saves the live geometry, and the
// destroy that normally follows saves the copy; a destroy without a close request, as on a signal,
// saves it too.
void persist_window_geometry(GtkWindow* window) {
  // Filled at once, so that a destroy before the first event has something to save. The object's
  // data outlives the destroy signal and is freed with the window.
  g_object_set_data_full(G_OBJECT(window), kLastGeometry, new WindowGeometry(current_geometry(window)),
                         [](gpointer p) { delete static_cast<WindowGeometry*>(p); });
  // Returning FALSE here and in the handlers below lets GTK's own handling go on; for the delete
  // event that is what destroys the window.
  g_signal_connect(window, "configure-event", G_CALLBACK(+[](GtkWidget* w, GdkEvent*, gpointer) -> gboolean {
                     remember_geometry(GTK_WINDOW(w));
                     return FALSE;
                   }),
                   nullptr);
  g_signal_connect(window, "window-state-event", G_CALLBACK(+[](GtkWidget* w, GdkEvent*, gpointer) -> gboolean {
                     remember_geometry(GTK_WINDOW(w));
                     return FALSE;
                   }),
                   nullptr);
  g_signal_connect(window, "delete-event", G_CALLBACK(+[](GtkWidget* w, GdkEvent*, gpointer) -> gboolean {
                     remember_geometry(GTK_WINDOW(w));
                     save_window_geometry(GTK_WINDOW(w));
                     return FALSE;
                   }),
                   nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget* w, gpointer) {
                     auto* last = static_cast<WindowGeometry*>(g_object_get_data(G_OBJECT(w), kLastGeometry));
                     if (last != nullptr) save(*last);
                   }),
                   nullptr);
}

// Both sides of the comparison are in physical pixels.
bool window_intersects_any_monitor(GtkWindow* window) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  std::vector<PixelRect> monitors;
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
    monitors.push_back(monitor_rect(gdk_display_get_monitor(display, i)));
  }
  return overlaps_any(outer_rect(window), monitors);
}

// Reads the saved file afresh. The window is moved first and then asked for its rectangle, so the
// test covers where GTK says it is, not merely the numbers saved.
bool apply_saved_geometry_while_hidden(GtkWindow* window) {
  const auto rect = saved_rect(saved_window_geometry());
  if (!rect) return true;
  place(window, *rect);
  return !window_intersects_any_monitor(window);
}

namespace {

// Shared by the timeout and the page's load callback. Whichever comes first runs `finish`, and
// `done` turns the other into a no-op. It holds a reference to the window, which `finish` gives
// up.
struct Reveal {
  GtkWindow* window;
  bool fallback;
  std::function<void(bool)> revealed;
  guint timeout = 0;
  bool done = false;

  void finish() {
    if (done) return;
    done = true;
    // Zero when the timeout itself is calling, as its source then ends by its return value.
    // Otherwise removal frees the timer's share of this object, while the load callback's share
    // keeps it alive.
    if (timeout != 0) g_source_remove(timeout);
    timeout = 0;
    // Asked for before showing, so that the window doesn't first appear at its unmaximised size.
    if (fallback) gtk_window_maximize(window);
    gtk_widget_show(GTK_WIDGET(window));
    gtk_window_present(window);
    // Called while our reference still keeps the window alive.
    if (revealed) revealed(fallback);
    g_object_unref(window);
  }
};

// The hidden window has no surface yet: its monitor is the one under (or
// nearest to) the centre of the rectangle it will open with.
void place_on_current_monitor(GtkWindow* window) {
  int x = 0, y = 0, width = 0, height = 0;
  gtk_window_get_position(window, &x, &y);
  gtk_window_get_size(window, &width, &height);
  // At x 100 and width 800 the point tested has x 500. The window then takes the whole rectangle
  // of that monitor, so that `finish` maximises it there.
  GdkMonitor* monitor =
      gdk_display_get_monitor_at_point(gtk_widget_get_display(GTK_WIDGET(window)), x + width / 2, y + height / 2);
  if (monitor != nullptr) place(window, monitor_rect(monitor));
}

}  // namespace

void reveal_window_after_first_paint(GtkWindow* window, ui::WebShell& shell, std::function<void(bool)> revealed,
                                     std::chrono::milliseconds limit) {
  const bool fallback = apply_saved_geometry_while_hidden(window);
  if (fallback) place_on_current_monitor(window);
  auto reveal = std::make_shared<Reveal>(Reveal{GTK_WINDOW(g_object_ref(window)), fallback, std::move(revealed)});
  // Shows the window even if the page never reports its load. The callback clears the stored id
  // first, so that `finish` doesn't remove the source that is running.
  reveal->timeout = g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(limit.count()),
      [](gpointer data) -> gboolean {
        auto* r = static_cast<std::shared_ptr<Reveal>*>(data);
        (*r)->timeout = 0;
        (*r)->finish();
        return G_SOURCE_REMOVE;
      },
      new std::shared_ptr<Reveal>(reveal), [](gpointer data) { delete static_cast<std::shared_ptr<Reveal>*>(data); });
  // A load that comes after the timeout finds `done` set and changes nothing.
  shell.on_loaded([reveal] { reveal->finish(); });
}

}  // namespace vandorelle
