#pragma once
// Runs views in the real web view: a shown window on the test's X server, the
// page runtime wired to a WebShell, and helpers to evaluate page scripts, send
// real input events and wait on the main loop.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtk/gtk.h>

#include "app/ui/runtime.hpp"
#include "app/ui/web_shell.hpp"

namespace vandorelle::ui::testing {

// False when no display could be opened (the binary run bare): tests skip.
bool display_available();

// Runs the main loop until `done` holds; fails the test after a generous
// guard so that a broken page cannot hang the suite.
bool run_until(const std::function<bool()>& done);

// A pointer move to (x, y) of `window`, no button held, sent as the display
// server would (keys and clicks: input_events.hpp).
void move_pointer(GdkWindow* window, double x, double y);

class PageHarness {
 public:
  explicit PageHarness(Runtime::View view);
  ~PageHarness();

  Runtime& runtime() { return *runtime_; }
  WebShell& shell() { return *shell_; }

  // Evaluates an expression in the page and returns its value as JSON.
  std::string eval(std::string_view script);
  // Renders now and waits until the page has applied the patch.
  std::size_t render();
  // Waits for the page to report `count` events in all.
  void wait_for_events(std::size_t count);
  const std::vector<Event>& events() const { return events_; }
  void on_event(std::function<void(const Event&)> handler) { handler_ = std::move(handler); }
  // Holds page messages back from the runtime until released (a keystroke on its way).
  void hold_messages(bool hold);

  // The colour shown at (x, y) of the view once the page has drawn its last
  // change, as CSS writes it: "rgb(r, g, b)".
  std::string pixel(int x, int y);

  // Real input: a key press and release on the web view.
  void press_key(guint keyval);
  // A real mouse click (button 1 or 3) on the first element matching
  // `selector`: at its centre, or 5 px inside its top-left corner.
  void click(std::string_view selector, guint button = 1, bool near_corner = false);
  // A real pointer move to (x, y) of the view, without a button held.
  void point_at(double x, double y);
  // Waits until two frames of the page have gone by.
  void settle();

 private:
  void deliver(std::string json);

  GtkWidget* window_ = nullptr;
  std::unique_ptr<WebShell> shell_;
  std::unique_ptr<Runtime> runtime_;
  std::vector<Event> events_;
  std::function<void(const Event&)> handler_;
  bool holding_ = false;
  std::vector<std::string> held_;
};

}  // namespace vandorelle::ui::testing
