// The stylesheet as the engine applies it: themes, the narrow layout's
// threshold, the search placeholder and text selection.

#include <gtest/gtest.h>

#include "app/tests/engine/harness.hpp"

namespace vandorelle::ui {
namespace {

using testing::PageHarness;

// The fixture holds no page: each test builds its own PageHarness around the view it needs. A skip
// in SetUp keeps the test body from running, so no harness is built where there is no display.
class Stylesheet : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::display_available()) GTEST_SKIP() << "no display: run through tests/support/with-xvfb";
  }
};

// Reads one computed style from the page. The selector is pasted between single quotes, so it must
// hold none itself, and it must match an element. The property is spelled as a script property,
// such as backgroundColor. Results come back as JSON text, so a string keeps its quotes: none
// arrives as "none" with the quotes included.
std::string computed(PageHarness& page, const char* selector, const char* property) {
  return page.eval(std::string("getComputedStyle(document.querySelector('") + selector + "'))." + property);
}

// One root holding an element for each selector that the theme, narrow layout and placeholder
// tests ask about. The theme travels only in data-theme and the open conversation only in the
// conv-open class, so whatever differs between two renders comes from the stylesheet's rules for
// those two.
std::vector<Node> frame(const std::string& theme, bool conversation_open) {
  std::vector<Node> roots;
  roots.push_back(
      el("div").cls("theme-root").attr("data-theme", theme).child(
          el("div").cls(conversation_open ? "app conv-open" : "app")
              .child(el("div").cls("panel sidebar").child(el("button").cls("icon-btn").text("+")))
              .child(el("div").cls("conv-list").child(el("button").cls("conv-row").text("row")))
              .child(el("div").cls("chat-pane")
                         .child(el("button").cls("mobile-back").text("back"))
                         .child(el("button").cls("primary").text("Send"))
                         .child(el("button").cls("danger").text("Delete"))
                         .child(el("div").id("search-box").cls("search-input").attr("contenteditable", "true")
                                    .attr("data-placeholder", "Search…"))
                         .child(el("input").id("field")))));
  return roots;
}

TEST_F(Stylesheet, SwitchingThemeChangesThemedColoursOnly) {
  std::string theme = "dark";
  // The view captures the theme by reference, so assigning a new name and calling render() is
  // enough to switch it on the same page. The style added below therefore stays in force.
  PageHarness page([&] { return frame(theme, false); });
  // Buttons fade between colours; read the end values, not the fade.
  page.eval("const s = document.createElement('style'); s.textContent = '* { transition: none !important; }';"
            "document.head.appendChild(s); true");
  // Pairs of selector and property. A pair belongs here if its value must differ between dark and
  // light, and in the next table if it must stay the same.
  const char* themed[][2] = {{".theme-root", "backgroundColor"}, {".theme-root", "color"}, {".panel", "backgroundColor"},
                             {".icon-btn", "backgroundColor"}, {"#field", "backgroundColor"}};
  const char* fixed[][2] = {{"button.primary", "backgroundColor"}, {"button.danger", "backgroundColor"},
                            {"button.primary", "borderTopLeftRadius"}, {".conv-row", "borderTopLeftRadius"}};
  std::vector<std::string> dark_themed, dark_fixed;
  for (auto& [s, p] : themed) dark_themed.push_back(computed(page, s, p));
  for (auto& [s, p] : fixed) dark_fixed.push_back(computed(page, s, p));
  // Fixed colours anchor the comparison: differences alone would also pass if both themes had
  // wrong values. Index 0 is the root's background here and the primary button's background in the
  // next line.
  EXPECT_EQ(dark_themed[0], "\"rgb(20, 21, 24)\"");
  EXPECT_EQ(dark_fixed[0], "\"rgb(46, 125, 50)\"");

  theme = "light";
  page.render();
  for (std::size_t i = 0; i < std::size(themed); ++i) {
    EXPECT_NE(computed(page, themed[i][0], themed[i][1]), dark_themed[i]) << themed[i][0];
  }
  for (std::size_t i = 0; i < std::size(fixed); ++i) {
    EXPECT_EQ(computed(page, fixed[i][0], fixed[i][1]), dark_fixed[i]) << fixed[i][0];
  }
  EXPECT_EQ(computed(page, ".theme-root", "backgroundColor"), "\"rgb(238, 240, 243)\"");
}

TEST_F(Stylesheet, TheNarrowLayoutBeginsAt760Pixels) {
  bool open = false;
  // The view reads open by reference, so the later render() shows the opened conversation at the
  // width already set.
  PageHarness page([&] { return frame("dark", open); });
  auto* window = GTK_WINDOW(gtk_widget_get_toplevel(page.shell().widget()));
  // The window takes its new size some time after the request, so this waits until the page itself
  // reports the width. The number comes back as plain text, 761 for instance, which is why it is
  // compared with to_string.
  const auto resize_to = [&](int width) {
    gtk_window_resize(window, width, 600);
    testing::run_until([&] { return page.eval("window.innerWidth") == std::to_string(width); });
  };
  // Both sides of the threshold are tested one pixel apart: 761 still has the wide layout, with no
  // back button and a 320 pixel list, and 760 already has the narrow one.
  resize_to(761);
  EXPECT_EQ(computed(page, ".mobile-back", "display"), "\"none\"");
  EXPECT_EQ(computed(page, ".conv-list", "width"), "\"320px\"");
  resize_to(760);
  EXPECT_EQ(computed(page, ".mobile-back", "display"), "\"inline-flex\"");
  // With no conversation open the narrow layout shows the sidebar and hides the chat pane. Opening
  // one swaps them and hides the list as well.
  EXPECT_EQ(computed(page, ".chat-pane", "display"), "\"none\"");
  EXPECT_EQ(computed(page, ".sidebar", "display"), "\"flex\"");
  open = true;
  page.render();
  EXPECT_EQ(computed(page, ".chat-pane", "display"), "\"flex\"");
  EXPECT_EQ(computed(page, ".sidebar", "display"), "\"none\"");
  EXPECT_EQ(computed(page, ".conv-list", "display"), "\"none\"");
}

TEST_F(Stylesheet, PlaceholderAndTextSelection) {
  PageHarness page([&] { return frame("dark", false); });
  const char* placeholder = "getComputedStyle(document.getElementById('search-box'), '::before').content";
  // Two layers of quotes: the CSS content value carries its own, and the JSON text around it
  // escapes those and adds another pair.
  EXPECT_EQ(page.eval(placeholder), "\"\\\"Search…\\\"\"");
  // The text is set in the page and not through a render, so the placeholder has to follow what
  // the element holds, as it must when a user types.
  page.eval("document.getElementById('search-box').textContent = 'x'; true");
  EXPECT_EQ(page.eval(placeholder), "\"none\"");
  EXPECT_EQ(computed(page, ".conv-row", "webkitUserSelect"), "\"none\"");
  EXPECT_EQ(computed(page, "#field", "webkitUserSelect"), "\"text\"");
}

// The host a link question names stays on one line however narrow the
// dialog: a line break after one of its hyphens or dots would show two
// names. A host wider than the dialog scrolls inside it.
TEST_F(Stylesheet, ALinkQuestionNeverBreaksItsHost) {
  // A short host that fits the dialog, and a long one full of hyphens and dots, where a line could
  // otherwise break.
  const std::string hosts[] = {"evil.example",
                               "secure-login-account-verification-service.example-bank.com.attacker-hosting.example"};
  for (const std::string& host : hosts) {
    PageHarness page([&] {
      std::vector<Node> roots;
      roots.push_back(el("div").cls("theme-root").attr("data-theme", "dark").child(
          el("div").cls("modal-backdrop").child(el("div").cls("panel modal").child(
              el("p").text("The text of this link names another site than the one it opens. It leads to ")
                  .child(el("span").cls("link-host").text(host))
                  .text(". Open it anyway?")))));
      return roots;
    });
    // An inline element has one client rectangle for each line it runs over, so 1 means the host
    // was not split.
    EXPECT_EQ(page.eval("document.querySelector('.link-host').getClientRects().length"), "1") << host;
    // A block or inline-block has a single rectangle even when its text wraps, so the height is
    // checked too. The limit is 2.25 times the font size: 36 pixels for a 16 pixel font, where two
    // lines of 24 pixels would take 48.
    const std::string line_height = page.eval(
        "const h = document.querySelector('.link-host'); "
        "h.getBoundingClientRect().height <= 1.5 * parseFloat(getComputedStyle(h).fontSize) * 1.5");
    EXPECT_EQ(line_height, "true") << host;
    // The dialog itself must have nothing to scroll sideways, so the overflow of a long host stays
    // within the host's own element.
    EXPECT_EQ(page.eval("const m = document.querySelector('.modal'); m.scrollWidth <= m.clientWidth"), "true") << host;
  }
}

}  // namespace
}  // namespace vandorelle::ui
