#pragma once
// Real input on a widget's window, as the display server would deliver it:
// a key or a mouse button pressed and released. Shared by the engine tests
// and the benchmarks that time the page's answer to the user.

#include <functional>

#include <gtk/gtk.h>

namespace vandorelle::ui::testing {

// Sends a press and its release to `widget`'s window; `fill` sets the fields of each.
inline void press_and_release(GtkWidget* widget, GdkEventType press, GdkEventType release, bool keyboard,
                              const std::function<void(GdkEvent*)>& fill) {
  GdkWindow* target = gtk_widget_get_window(widget);
  GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(target));
  for (GdkEventType type : {press, release}) {
    GdkEvent* event = gdk_event_new(type);
    event->any.window = GDK_WINDOW(g_object_ref(target));
    event->any.send_event = TRUE;
    fill(event);
    gdk_event_set_device(event, keyboard ? gdk_seat_get_keyboard(seat) : gdk_seat_get_pointer(seat));
    gtk_main_do_event(event);
    gdk_event_free(event);
  }
}

// A key press and release on `widget`.
inline void press_key(GtkWidget* widget, guint keyval) {
  GdkKeymapKey* keys = nullptr;
  gint n_keys = 0;
  gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gtk_widget_get_display(widget)), keyval, &keys,
                                    &n_keys);
  press_and_release(widget, GDK_KEY_PRESS, GDK_KEY_RELEASE, true, [&](GdkEvent* event) {
    event->key.time = GDK_CURRENT_TIME;
    event->key.keyval = keyval;
    event->key.hardware_keycode = n_keys > 0 ? static_cast<guint16>(keys[0].keycode) : 0;
    event->key.group = n_keys > 0 ? static_cast<guint8>(keys[0].group) : 0;
  });
  g_free(keys);
}

// A click of `button` at (x, y) of `widget`.
inline void click_at(GtkWidget* widget, double x, double y, guint button = 1) {
  press_and_release(widget, GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE, false, [&](GdkEvent* event) {
    event->button.time = GDK_CURRENT_TIME;
    event->button.x = x;
    event->button.y = y;
    event->button.button = button;
  });
}

}  // namespace vandorelle::ui::testing
