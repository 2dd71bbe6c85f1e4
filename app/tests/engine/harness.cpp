/*
 * Puts a view into a real web view and lets a test drive it. Messages from the page pass through
 * deliver to the runtime, or wait in a queue while they are held, and the events the runtime makes
 * of them are recorded for the test. Helpers that need an answer from the page start the request
 * and then run the main loop in run_until until a callback has marked it done. Clicks and pixel
 * reads first let two frames go by. The main function at the end records whether a display could
 * be opened before it runs the tests.
 */
#include "app/tests/engine/harness.hpp"
#include "app/tests/engine/input_events.hpp"
#include "app/tests/engine/page_call.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <cstring>

namespace vandorelle::ui::testing {
namespace {

}  // namespace
// False until main has tried to start GTK.
bool g_display = false;
namespace {

struct EvalResult {
  bool done = false;
  std::string json;
};

// A script that fails leaves text starting with "error: " in place of JSON, so a caller that
// parses the answer fails on it.
void on_evaluated(GObject* object, GAsyncResult* result, gpointer data) {
  auto* out = static_cast<EvalResult*>(data);
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(object), result, &error);
  if (value == nullptr) {
    out->json = std::string("error: ") + error->message;
    g_error_free(error);
  } else {
    char* json = jsc_value_to_json(value, 0);
    // A value without a JSON form, such as undefined, gives null here.
    out->json = json != nullptr ? json : "undefined";
    g_free(json);
    g_object_unref(value);
  }
  // Set last, as the waiting side takes the answer to be complete from here on.
  out->done = true;
}

}  // namespace

bool display_available() { return g_display; }

bool run_until(const std::function<bool()>& done) {
  const gint64 deadline = g_get_monotonic_time() + 30 * G_TIME_SPAN_SECOND;
  // The tick only wakes the loop to ask `done` again. At the default priority
  // it would be due again whenever `done` takes longer than its period (a
  // question to the mail server does), and each iteration would run it alone,
  // never the web view's lower-priority sources that bring page messages.
  const guint tick = g_timeout_add_full(G_PRIORITY_LOW, 50, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; },
                                        nullptr, nullptr);
  while (!done() && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, TRUE);
  g_source_remove(tick);
  // Asked again because the last iteration may have met the condition just as time ran out. So
  // done runs at least twice in each call and must bear being repeated.
  const bool ok = done();
  // Does not end the test; a caller that cannot go on has to look at the returned value.
  EXPECT_TRUE(ok) << "the page did not answer";
  return ok;
}

PageHarness::PageHarness(Runtime::View view) {
  shell_ = WebShell::create();
  runtime_ = std::make_unique<Runtime>(std::move(view), *shell_);
  runtime_->set_event_handler([this](const Event& e) {
    // Recorded before the handler runs, so the handler already finds the event in events().
    events_.push_back(e);
    if (handler_) handler_(e);
  });
  // Connected before the page is loaded below, so that its first messages are not missed. The text
  // is copied because a held message outlives this call.
  shell_->on_message([this](std::string_view json) { deliver(std::string(json)); });
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window_), 900, 700);
  gtk_container_add(GTK_CONTAINER(window_), shell_->widget());
  gtk_widget_show_all(window_);
  gtk_window_present(GTK_WINDOW(window_));
  gtk_widget_grab_focus(shell_->widget());
  shell_->load(runtime_->first_render());
  run_until([this] { return shell_->loaded(); });
}

PageHarness::~PageHarness() {
  // The runtime was given a reference to the shell, so it goes first; the shell goes last, after
  // the window that shows its widget.
  runtime_.reset();
  gtk_widget_destroy(window_);
  shell_.reset();
}

void PageHarness::deliver(std::string json) {
  if (holding_) {
    held_.push_back(std::move(json));
    return;
  }
  runtime_->receive(json);
}

void PageHarness::hold_messages(bool hold) {
  holding_ = hold;
  if (hold) return;
  // Holding is already off, so messages that arrive from now on go straight to the runtime. Moving
  // the queue out also empties it, so wait_for_events does not count these messages twice.
  auto held = std::move(held_);
  for (auto& json : held) runtime_->receive(json);
}

std::string PageHarness::eval(std::string_view script) {
  EvalResult result;
  // A string_view need not end in a null byte, which the length of -1 below relies on.
  const std::string text(script);
  webkit_web_view_evaluate_javascript(shell_->view(), text.c_str(), -1, nullptr, nullptr, nullptr, on_evaluated,
                                      &result);
  run_until([&] { return result.done; });
  return result.json;
}

std::size_t PageHarness::render() {
  const std::size_t ops = runtime_->render_now();
  run_until([this] { return shell_->patches_in_flight() == 0; });
  return ops;
}

void PageHarness::wait_for_events(std::size_t count) {
  // Held messages count as well, or a test that holds them would wait in vain. The count is a
  // total since the start: after 3 events, waiting for one more means asking for 4.
  run_until([&] { return events_.size() + held_.size() >= count; });
}

void PageHarness::press_key(guint keyval) { testing::press_key(shell_->widget(), keyval); }

void move_pointer(GdkWindow* window, double x, double y) {
  GdkEvent* event = gdk_event_new(GDK_MOTION_NOTIFY);
  // Freeing the event drops a reference to its window, so it needs one of its own.
  event->motion.window = GDK_WINDOW(g_object_ref(window));
  event->motion.send_event = TRUE;
  event->motion.time = GDK_CURRENT_TIME;
  event->motion.x = x;
  event->motion.y = y;
  gdk_event_set_device(event, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(window))));
  // Handled at once, without a trip through the display server, so the widget's handlers have run
  // when this returns.
  gtk_main_do_event(event);
  gdk_event_free(event);
}

void PageHarness::point_at(double x, double y) { move_pointer(gtk_widget_get_window(shell_->widget()), x, y); }

// Two frames of the page go by: what a test clicks is then laid out and drawn
// as a user would see it (elements out of sight may be laid out only then).
void PageHarness::settle() {
  bool done = false;
  start_page_call(shell_->view(), kTwoFrames, &done);
  run_until([&] { return done; });
}

namespace {

// "rgb(r, g, b)" of the pixel at (x, y) of an opaque snapshot, or "none".
std::string colour_at(cairo_surface_t* surface, int x, int y) {
  // Brings pending drawing into the pixel memory that is read directly below.
  cairo_surface_flush(surface);
  const cairo_format_t format = cairo_image_surface_get_format(surface);
  if ((format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24) || x < 0 || y < 0 ||
      x >= cairo_image_surface_get_width(surface) || y >= cairo_image_surface_get_height(surface)) {
    return "none";
  }
  const unsigned char* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
  std::uint32_t argb = 0;
  // Cairo keeps each pixel as a 32-bit number in the machine's byte order, so the shifts work on
  // any machine: 0xff336699 gives "rgb(51, 102, 153)".
  std::memcpy(&argb, row + 4 * x, sizeof argb);
  return "rgb(" + std::to_string((argb >> 16) & 0xff) + ", " + std::to_string((argb >> 8) & 0xff) + ", " +
         std::to_string(argb & 0xff) + ")";
}

}  // namespace

std::string PageHarness::pixel(int x, int y) {
  settle();
  struct Shot {
    bool done = false;
    cairo_surface_t* surface = nullptr;
  } shot;
  webkit_web_view_get_snapshot(
      shell_->view(), WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
      [](GObject* view, GAsyncResult* result, gpointer data) {
        auto* out = static_cast<Shot*>(data);
        // Errors are not collected; a failed snapshot leaves a null surface, and the caller gets
        // "none".
        out->surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
        out->done = true;
      },
      &shot);
  run_until([&] { return shot.done; });
  if (shot.surface == nullptr) return "none";
  std::string colour = colour_at(shot.surface, x, y);
  cairo_surface_destroy(shot.surface);
  return colour;
}

void PageHarness::click(std::string_view selector, guint button, bool near_corner) {
  settle();
  // Dumping the selector as JSON makes it a quoted script string, so quotes inside it survive. If
  // nothing matches, the script fails and parsing its error text throws.
  const auto rect = nlohmann::json::parse(eval(
      "(() => { const r = document.querySelector(" + nlohmann::json(std::string(selector)).dump() +
      ").getBoundingClientRect(); return [r.left, r.top, r.width, r.height]; })()"));
  // A box at 10, 20 of 100 by 30 px is clicked at 60, 35, or at 15, 25 near the corner.
  const double x = rect[0].get<double>() + (near_corner ? 5 : rect[2].get<double>() / 2);
  const double y = rect[1].get<double>() + (near_corner ? 5 : rect[3].get<double>() / 2);
  click_at(shell_->widget(), x, y, button);
}

}  // namespace vandorelle::ui::testing

int main(int argc, char** argv) {
  // Test listing must work without a display, so GTK starts second.
  ::testing::InitGoogleTest(&argc, argv);
  // Unlike gtk_init, this returns false when there is no display instead of ending the program, so
  // the tests can skip.
  vandorelle::ui::testing::g_display = gtk_init_check(&argc, &argv) != FALSE;
  return RUN_ALL_TESTS();
}
