// The main window under a real X server (one 1280×1024 monitor): saved
// geometry, fallback placement, reveal after the page has loaded.

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include "app/main_window.hpp"
#include "app/tests/engine/harness.hpp"
#include "app/ui/web_shell.hpp"
#include "config/window.hpp"

namespace vandorelle {
namespace {

namespace fs = std::filesystem;

// Gives each test a private data directory through VANDORELLE_DATA_DIR, so the geometry the window
// code loads and saves is the file that store() opens.
class MainWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ui::testing::display_available()) GTEST_SKIP() << "no display: run through tests/support/with-xvfb";
    char pattern[] = "/tmp/vandorelle-window-XXXXXX";
    // mkdtemp writes the chosen name over the X's in place, so the pattern has to be a writable
    // array and not a pointer to a literal.
    root_ = mkdtemp(pattern);
    setenv("VANDORELLE_DATA_DIR", root_.c_str(), 1);
    fs::create_directories(root_ / "config");
  }
  // Runs after a skipped SetUp too, when window_ is still null and root_ empty. The window goes
  // first, because one that persists its geometry saves while it is destroyed and still needs the
  // directory and the variable. A test that destroys the window itself must reset window_, or it
  // would be destroyed twice.
  void TearDown() override {
    if (window_ != nullptr) gtk_widget_destroy(GTK_WIDGET(window_));
    unsetenv("VANDORELLE_DATA_DIR");
    if (!root_.empty()) fs::remove_all(root_);
  }

  config::window::WindowStore store() const { return config::window::WindowStore(root_ / "config" / "window.json"); }

  // Creates the window as start-up does and reveals it; returns the fallback
  // flag. The wait for the page is made long here so that the reveal can
  // only come from the page's load (or, with no page at all, from the limit).
  bool start_and_reveal(bool load_page = true, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    window_ = create_main_window(saved_window_geometry());
    EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(window_)));
    auto shell = ui::WebShell::create();
    gtk_container_add(GTK_CONTAINER(window_), shell->widget());
    gtk_widget_show(shell->widget());
    // Stays empty until the reveal callback runs, which keeps "not revealed yet" apart from
    // "revealed without fallback".
    std::optional<bool> fallback;
    bool loaded_when_shown = false;
    reveal_window_after_first_paint(
        window_, *shell,
        [&](bool f) {
          fallback = f;
          loaded_when_shown = shell->loaded();
        },
        limit);
    if (load_page) shell->load("<p>first render</p>");
    // The load has only been started. Its result arrives through the main loop, which first runs
    // in the wait below.
    EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(window_)));
    ui::testing::run_until([&] { return fallback.has_value(); });
    EXPECT_EQ(loaded_when_shown, load_page);
    EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(window_)));
    return fallback.value_or(false);
  }

  PixelRect position_and_size() const {
    int x = 0, y = 0, w = 0, h = 0;
    gtk_window_get_position(window_, &x, &y);
    gtk_window_get_size(window_, &w, &h);
    // GTK reports the size as signed ints; without the casts the braces would be a narrowing
    // conversion, which does not compile.
    return {x, y, static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h)};
  }

  fs::path root_;
  GtkWindow* window_ = nullptr;
};

TEST_F(MainWindow, ASavedRectangleOnAMonitorIsRestored) {
  ASSERT_TRUE(store().save({120, 80, 700, 500, false}));
  EXPECT_FALSE(start_and_reveal());
  EXPECT_EQ(position_and_size(), (PixelRect{120, 80, 700, 500}));
}

// The flag is still false after the 50 ms limit: it tells how the window was placed, not what
// caused the reveal.
TEST_F(MainWindow, APageThatNeverLoadsDoesNotKeepTheWindowHidden) {
  ASSERT_TRUE(store().save({120, 80, 700, 500, false}));
  EXPECT_FALSE(start_and_reveal(false, std::chrono::milliseconds(50)));
}

// Each case must end in the full 1280×1024 rectangle. "edge only" spans x from -700 to -700 + 700
// = 0, so it touches the monitor without covering a pixel of it. "saved maximised" has a rectangle
// that would fit, but its flag rules it out.
TEST_F(MainWindow, NothingUsableSavedCoversTheCurrentMonitor) {
  struct Case {
    const char* name;
    std::optional<config::window::WindowGeometry> saved;
    const char* file_text;
  };
  const Case cases[] = {
      {"first start", std::nullopt, nullptr},
      {"saved maximised", config::window::WindowGeometry{120, 80, 700, 500, true}, nullptr},
      {"monitor gone", config::window::WindowGeometry{5000, 4000, 700, 500, false}, nullptr},
      {"edge only", config::window::WindowGeometry{-700, 0, 700, 500, false}, nullptr},
      {"unreadable file", std::nullopt, "{not json"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one directory, so the previous file must go, or "first start" would not be
    // one.
    fs::remove(root_ / "config" / "window.json");
    if (c.saved) {
      ASSERT_TRUE(store().save(*c.saved));
    }
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the window code reads it.
    if (c.file_text) std::ofstream(root_ / "config" / "window.json") << c.file_text;
    EXPECT_TRUE(start_and_reveal());
    EXPECT_EQ(position_and_size(), (PixelRect{0, 0, 1280, 1024}));
    gtk_widget_destroy(GTK_WIDGET(window_));
    window_ = nullptr;
  }
}

TEST_F(MainWindow, ClosingSavesPositionSizeAndMaximisedFlag) {
  for (bool by_close_request : {true, false}) {
    SCOPED_TRACE(by_close_request);
    fs::remove(root_ / "config" / "window.json");
    window_ = create_main_window(config::window::WindowGeometry{40, 30, 640, 480, false});
    persist_window_geometry(window_);
    gtk_widget_show(GTK_WIDGET(window_));
    ui::testing::run_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(window_)); });
    bool destroyed = false;
    // The unary plus turns the lambda into a plain function pointer, which the G_CALLBACK cast
    // needs.
    g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer flag) { *static_cast<bool*>(flag) = true; }),
                     &destroyed);
    if (by_close_request) {
      gtk_window_close(window_);  // close request, then destruction: both save
    } else {
      gtk_widget_destroy(GTK_WIDGET(window_));
    }
    // gtk_window_close only queues the request, so the main loop must run before the window is
    // gone. After gtk_widget_destroy the flag is already set.
    ui::testing::run_until([&] { return destroyed; });
    window_ = nullptr;
    auto saved = store().load();
    // The outer value says that loading worked, the inner one that a geometry was stored.
    ASSERT_TRUE(saved.has_value());
    ASSERT_TRUE(saved->has_value());
    EXPECT_EQ(**saved, (config::window::WindowGeometry{40, 30, 640, 480, false}));
  }
}

TEST_F(MainWindow, AFailedSaveIsOnlyLoggedAndTheWindowStillCloses) {
  fs::remove_all(root_ / "config");
  // A regular file at the directory's path makes the save fail whatever rights the test runs with;
  // removing write permission would not stop root.
  std::ofstream(root_ / "config") << "a file where the directory should be";
  window_ = create_main_window(std::nullopt);
  persist_window_geometry(window_);
  gtk_widget_destroy(GTK_WIDGET(window_));
  window_ = nullptr;
  EXPECT_TRUE(fs::is_regular_file(root_ / "config"));
}

}  // namespace
}  // namespace vandorelle
