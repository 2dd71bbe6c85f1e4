// The chat pane's page watchers in the real engine: what they report, and
// that they find elements added after the page loaded.

#include <gtest/gtest.h>
#include <gdk/gdkkeysyms.h>

#include <algorithm>

#include "app/tests/engine/harness.hpp"

namespace vandorelle::ui {
namespace {

using testing::PageHarness;

class ChatWatchers : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running, so no harness is built without a
    // display.
    if (!testing::display_available()) GTEST_SKIP() << "no display: run through tests/support/with-xvfb";
  }
  // The reports received so far, as "action=value".
  static std::vector<std::string> reports(const PageHarness& page) {
    std::vector<std::string> out;
    for (const Event& e : page.events()) {
      if (e.type == "report") out.push_back(e.action + "=" + e.value);
    }
    return out;
  }
  // Looks through the whole history, so a report that has come once matches from then on. To wait
  // for a repeat, compare the number of reports instead.
  static bool reported(const PageHarness& page, const std::string& report) {
    const auto all = reports(page);
    return std::ranges::find(all, report) != all.end();
  }
};

Node composer() {
  return el("div")
      .id("composer-panel")
      .cls("panel composer")
      .style("padding: 20px;")
      .child(el("span").cls("chip").text("b@x  ✕"))
      .child(el("textarea")
                 .id("composer-input")
                 .style("box-sizing: border-box; min-height: 4.5em; max-height: 16em;")
                 .attr("value", ""));
}

TEST_F(ChatWatchers, FocusTrackerKeepsThePanelFocusedOnItsOwnParts) {
  bool shown = false;
  // The view reads shown by reference. The constructor has already loaded the page without the
  // panel when it returns, so the later render adds the panel by a patch.
  PageHarness page([&] {
    std::vector<Node> roots;
    roots.push_back(el("button").id("outside").text("elsewhere"));
    if (shown) roots.push_back(composer());
    return roots;
  });
  shown = true;  // the panel arrives after load, as when a conversation opens
  page.render();
  page.click("#composer-input");
  ASSERT_TRUE(testing::run_until([&] { return reported(page, "composer-focus=true"); }));
  // The focus report is already in the history, so only a growing count shows that the click on
  // the chip led to another one.
  const std::size_t before = reports(page).size();
  page.click(".chip");
  ASSERT_TRUE(testing::run_until([&] { return reports(page).size() > before; }));
  EXPECT_EQ(reports(page).back(), "composer-focus=true");
  // The value comes back as JSON, hence the quotes within the string.
  EXPECT_EQ(page.eval("document.activeElement.id"), "\"composer-input\"");
  page.click("#outside");
  ASSERT_TRUE(testing::run_until([&] { return reports(page).back() == "composer-focus=false"; }));
}

TEST_F(ChatWatchers, SentinelAndUnreadBubblesReportWhenInView) {
  int shown = 0;
  PageHarness page([&] {
    // With column-reverse the first child sits at the bottom and later ones stack above it, so
    // bubble 0 is the lowest and the sentinel, appended last, the topmost. One bubble and the
    // sentinel take 151 of the 200 px, so both are in view without scrolling.
    Node thread = el("div").style("height: 200px; overflow-y: auto; display: flex; flex-direction: column-reverse;");
    for (int i = 0; i < shown; ++i) {
      Node bubble = el("div").key(std::to_string(i)).style("height: 150px;").text("m" + std::to_string(i));
      if (i == 0) bubble = std::move(bubble).attr("data-unread-id", "<m0@x>");
      thread.append(std::move(bubble));
    }
    if (shown > 0) thread.append(el("div").key("s").id("chat-older-sentinel").style("height: 1px;"));
    std::vector<Node> roots;
    roots.push_back(std::move(thread));
    return roots;
  });
  shown = 1;  // the sentinel sits in view right above the one bubble
  page.render();
  // Both waits search the history, so the two reports may come in either order.
  ASSERT_TRUE(testing::run_until([&] { return reported(page, "chat-unread-seen=<m0@x>"); }));
  ASSERT_TRUE(testing::run_until([&] { return reported(page, "chat-older-sentinel=true"); }));
}

TEST_F(ChatWatchers, ReplyFieldGrowsWithItsTextAndShrinksBack) {
  std::string text;
  PageHarness page([&] {
    std::vector<Node> roots;
    roots.push_back(el("div").style("font-size: 13px; line-height: 20px;").child(composer()));
    return roots;
  });
  // Throws if the script fails, because the error text is not a number.
  const auto height = [&] { return std::stod(page.eval("document.getElementById('composer-input').offsetHeight")); };
  // Taken before any typing, as the height to which the field must return.
  const double empty = height();
  page.click("#composer-input");
  for (int i = 0; i < 8; ++i) page.press_key(GDK_KEY_Return);
  ASSERT_TRUE(testing::run_until([&] { return height() > empty; }));
  for (int i = 0; i < 30; ++i) page.press_key(GDK_KEY_Return);
  // 8 and 30 presses make 38 line breaks. The wait lets them all arrive before the height is
  // judged, and a timeout fails the test inside run_until.
  testing::run_until([&] { return page.eval("document.getElementById('composer-input').value.length") == "38"; });
  EXPECT_LE(height(), 16 * 20 + 40);  // capped at 16 lines, then it scrolls
  // One press for each of the 38 line breaks.
  for (int i = 0; i < 38; ++i) page.press_key(GDK_KEY_BackSpace);
  EXPECT_TRUE(testing::run_until([&] { return height() == empty; }));  // emptied, it shrinks back
}

}  // namespace
}  // namespace vandorelle::ui
