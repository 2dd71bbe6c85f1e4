#pragma once
// The main window: created hidden with the saved geometry, saved again when it
// closes, and shown once the page holds its first render.

#include <chrono>
#include <functional>
#include <optional>

#include "app/window_geometry.hpp"

typedef struct _GtkWindow GtkWindow;

namespace vandorelle {

namespace ui {
class WebShell;
}

inline constexpr const char* kWindowTitle = "Vandorelle";

// A hidden top-level window titled "Vandorelle", with the saved size and
// position when there are any (whatever the maximised flag says).
GtkWindow* create_main_window(const std::optional<WindowGeometry>& saved);

// "window.json" in the configuration directory; none when absent or unreadable
// (then a warning is logged).
std::optional<WindowGeometry> saved_window_geometry();
void save_window_geometry(GtkWindow* window);
// Saves the geometry when the window is asked to close and when it is destroyed.
void persist_window_geometry(GtkWindow* window);

// Gives the hidden window its saved rectangle; true asks for the fallback
// placement (nothing usable saved, or the rectangle meets no monitor).
bool apply_saved_geometry_while_hidden(GtkWindow* window);
bool window_intersects_any_monitor(GtkWindow* window);

// Places the window, waits until the page has loaded its first render (at
// most 2 s), then maximises it in the fallback case, shows and focuses it.
// A hidden web view never runs animation frames, so the page's load (which
// includes the first render's markup and the stylesheet) stands for the first
// paint. `revealed` (optional) learns whether the fallback applied.
inline constexpr std::chrono::milliseconds kFirstPaintLimit{2000};
void reveal_window_after_first_paint(GtkWindow* window, ui::WebShell& shell,
                                     std::function<void(bool fallback)> revealed = {},
                                     std::chrono::milliseconds limit = kFirstPaintLimit);

}  // namespace vandorelle
