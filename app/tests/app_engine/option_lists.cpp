/*
 * Measures how legible the entries of a select's popup list are by reading back the pixels the
 * toolkit has drawn. A click opens the popup, which is then looked up among the toplevel windows
 * as a mapped popup that holds a tree view. Each row is captured twice, in one pass at rest and
 * one with a synthetic pointer on it, and the ratio between its commonest colour and the colour
 * furthest from that decides whether it is reported. The pass at rest comes first because a
 * pointer move selects the entry it lands on. Escape closes the popup at the end, so a later call
 * cannot find this one.
 */
#include "app/tests/app_engine/option_lists.hpp"

#include <fmt/format.h>
#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>

#include "app/tests/engine/input_events.hpp"

namespace vandorelle::ui::testing {
namespace {

// Searches depth first and stops at the first tree view; null if there is none. The result is
// borrowed from the widget tree.
GtkTreeView* tree_view_in(GtkWidget* widget) {
  if (GTK_IS_TREE_VIEW(widget)) return GTK_TREE_VIEW(widget);
  if (!GTK_IS_CONTAINER(widget)) return nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  GtkTreeView* found = nullptr;
  for (GList* c = children; c != nullptr && found == nullptr; c = c->next) found = tree_view_in(GTK_WIDGET(c->data));
  // The list is the caller's to free, but the widgets in it are not.
  g_list_free(children);
  return found;
}

// The list of options on screen, if one is.
GtkTreeView* shown_option_list() {
  GList* windows = gtk_window_list_toplevels();
  GtkTreeView* found = nullptr;
  for (GList* w = windows; w != nullptr && found == nullptr; w = w->next) {
    GtkWidget* window = GTK_WIDGET(w->data);
    // A closed popup can live on unmapped, and the page's own window is not of the popup type, so
    // both are tested. A popup without a tree view leaves found null and the search goes on.
    if (gtk_widget_get_mapped(window) && gtk_window_get_window_type(GTK_WINDOW(window)) == GTK_WINDOW_POPUP) {
      found = tree_view_in(window);
    }
  }
  g_list_free(windows);
  return found;
}

using Rgb = std::array<double, 3>;

// Relative luminance as WCAG defines it: 0 for black, 1 for white, since the three weights add up
// to 1.
double luminance(const Rgb& c) {
  auto linear = [](double v) {
    const double s = v / 255;
    // Channel value 10 (0.0392) still takes the straight part, 11 (0.0431) the power curve.
    return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(c[0]) + 0.7152 * linear(c[1]) + 0.0722 * linear(c[2]);
}

// The order of the arguments does not matter. Results run from 1 for equal colours to 21 for black
// and white (1.05 / 0.05).
double contrast(const Rgb& a, const Rgb& b) {
  // The braces choose the overload that returns values; the one taking two arguments would return
  // references to temporaries.
  const auto [lo, hi] = std::minmax({luminance(a), luminance(b)});
  return (hi + 0.05) / (lo + 0.05);
}

// Splits 0xRRGGBB, so 0x1a2b3c gives 26, 43, 60.
Rgb rgb(std::uint32_t pixel) {
  return {static_cast<double>((pixel >> 16) & 0xff), static_cast<double>((pixel >> 8) & 0xff),
          static_cast<double>(pixel & 0xff)};
}

struct Drawn {
  std::uint32_t text = 0;
  std::uint32_t background = 0;
  double ratio = 0;
};

// Waits until the toolkit has painted the list afresh, with its present state.
void repainted(GtkWidget* window) {
  GdkFrameClock* clock = gtk_widget_get_frame_clock(window);
  int paints = 0;
  // Connected before the redraw is queued, so that its paint is counted. The handler writes to a
  // local and has to be disconnected before returning.
  const gulong handler = g_signal_connect_swapped(clock, "after-paint", G_CALLBACK(+[](int* n) { ++*n; }), &paints);
  gtk_widget_queue_draw(window);
  run_until([&] { return paints > 0; });
  g_signal_handler_disconnect(clock, handler);
}

// The row across the list's whole width, in the list's bin window (a
// background area without a column is as wide as nothing).
GdkRectangle row_of(GtkTreeView* view, GtkTreePath* path) {
  GdkRectangle row;
  gtk_tree_view_get_background_area(view, path, nullptr, &row);
  row.x = 0;
  row.width = gdk_window_get_width(gtk_tree_view_get_bin_window(view));
  return row;
}

// The row's text against its background as the toolkit has drawn them on
// the screen: the background is the colour most of the row shows, the text
// the pixel that stands out most from it.
Drawn drawn(GtkTreeView* view, GtkTreePath* path) {
  GtkWidget* window = gtk_widget_get_toplevel(GTK_WIDGET(view));
  repainted(window);
  const GdkRectangle row = row_of(view, path);
  int x = 0;
  int y = 0;
  // The capture below takes coordinates of the toplevel window, so the row's origin goes from bin
  // window to tree view to toplevel.
  gtk_tree_view_convert_bin_window_to_widget_coords(view, row.x, row.y, &x, &y);
  gtk_widget_translate_coordinates(GTK_WIDGET(view), window, x, y, &x, &y);
  Drawn out;
  GdkPixbuf* shot = gdk_pixbuf_get_from_window(gtk_widget_get_window(window), x, y, row.width, row.height);
  // The ratio is still 0 here, so a row that could not be captured is reported instead of passing.
  if (shot == nullptr) return out;
  std::map<std::uint32_t, int> counts;
  const guchar* data = gdk_pixbuf_read_pixels(shot);
  const int channels = gdk_pixbuf_get_n_channels(shot);
  for (int py = 0; py < gdk_pixbuf_get_height(shot); ++py) {
    for (int px = 0; px < gdk_pixbuf_get_width(shot); ++px) {
      // Rows may be padded, so the step from one to the next is the rowstride, not width times
      // channels.
      const guchar* p = data + py * gdk_pixbuf_get_rowstride(shot) + px * channels;
      ++counts[(std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2]];
    }
  }
  g_object_unref(shot);
  // On a tie the smaller pixel value wins, because the map is sorted and max_element keeps the
  // first of equals.
  out.background = std::ranges::max_element(counts, {}, [](const auto& c) { return c.second; })->first;
  for (const auto& [pixel, n] : counts) {
    // The background is compared with itself too, so a row of a single colour ends with ratio 1.
    const double r = contrast(rgb(pixel), rgb(out.background));
    if (r > out.ratio) out = {pixel, out.background, r};
  }
  return out;
}

// The pointer on the row: the list selects the entry under it.
void point_at(GtkTreeView* view, GtkTreePath* path) {
  const GdkRectangle row = row_of(view, path);
  move_pointer(gtk_tree_view_get_bin_window(view), row.x + row.width / 2.0, row.y + row.height / 2.0);
}

// Gives "?" when column 0 holds no strings and an empty label for a null one. The model hands out
// a copy, which is freed here.
std::string label_of(GtkTreeModel* model, GtkTreeIter* iter) {
  if (gtk_tree_model_get_column_type(model, 0) != G_TYPE_STRING) return "?";
  gchar* text = nullptr;
  gtk_tree_model_get(model, iter, 0, &text, -1);
  std::string label = text != nullptr ? text : "";
  g_free(text);
  return label;
}

}  // namespace

std::string illegible_option_list(PageHarness& page, std::string_view selector, std::string_view where) {
  page.click(selector);
  GtkTreeView* view = nullptr;
  if (!run_until([&] {
        view = shown_option_list();
        // A widget that has not been laid out yet reports a height of 1, so this waits for the
        // real layout.
        return view != nullptr && gtk_widget_get_allocated_height(GTK_WIDGET(view)) > 1;
      })) {
    return fmt::format("{}: the list of options did not open\n", where);
  }
  GtkTreeModel* model = gtk_tree_view_get_model(view);
  std::string report;
  for (const bool pointed : {false, true}) {
    GtkTreeIter iter;
    for (bool more = gtk_tree_model_get_iter_first(model, &iter); more; more = gtk_tree_model_iter_next(model, &iter)) {
      GtkTreePath* path = gtk_tree_model_get_path(model, &iter);
      if (pointed) point_at(view, path);
      const Drawn d = drawn(view, path);
      gtk_tree_path_free(path);
      // Exactly 4.5 passes. The unrounded ratio is compared, so 4.496 is reported although it
      // prints as 4.50.
      if (d.ratio >= 4.5) continue;
      report += fmt::format("{}, list of options{}: \"{}\" #{:06x} on #{:06x} {:.2f} < 4.5\n", where,
                            pointed ? " under the pointer" : "", label_of(model, &iter), d.text, d.background, d.ratio);
    }
  }
  press_key(gtk_widget_get_toplevel(GTK_WIDGET(view)), GDK_KEY_Escape);
  run_until([] { return shown_option_list() == nullptr; });
  return report;
}

}  // namespace vandorelle::ui::testing
