/*
 * Checks which update banner is drawn for each combination of update flags, and what its controls
 * send. The first test reduces the banner to a list of texts and compares that with a table. The
 * second looks at single nodes, then follows button clicks and the release notes address through
 * the router. A banner is drawn from update_state alone in these tests; no update is fetched or
 * installed.
 */
#include <gtest/gtest.h>

#include "app/tests/shell/shell.hpp"
#include "app/ui/views/update_banner.hpp"
#include "app/ui/views/views.hpp"

namespace vandorelle::ui {
namespace {

using namespace testing;

// The version carries "+b7" and the tag does not, so the expected banner text shows that the name
// is taken from the parsed version.
updater::UpdateInfo offered() {
  return {*updater::Version::parse("1.2.3-rc.1+b7"), "v1.2.3-rc.1", "https://releases.example.org/notes", "", ""};
}

// The banner's children as texts, or "-" when there is no banner.
std::vector<std::string> banner(const Vandorelle& state) {
  const Node node = update_banner::UpdateBanner(state);
  // The view returns a node even when there is nothing to show, so the class decides whether it is
  // a banner.
  if (attr(&node, "class") != "update-banner") return {"-"};
  std::vector<std::string> out;
  for (const Node& child : node.children()) out.push_back(text_of(child));
  return out;
}

TEST(UpdateBanner, WhichBannerByState) {
  const std::vector<std::string> offer = {"Vandorelle v1.2.3-rc.1+b7 is available.", "Release notes", "", "Update",
                                          "Later", "Skip this version"};
  const std::vector<std::string> failed = {"Vandorelle v1.2.3-rc.1+b7 is available.", "Release notes",
                                           "Update failed: disk full", "", "Update", "Later", "Skip this version"};
  // During installation "Downloading…" takes the place of the three buttons, while an earlier
  // error stays visible.
  const std::vector<std::string> failed_downloading = {"Vandorelle v1.2.3-rc.1+b7 is available.", "Release notes",
                                                       "Update failed: disk full", "", "Downloading…"};
  struct Case {
    bool available;
    std::optional<std::string> error;
    bool installing, installed, dismissed;
    std::vector<std::string> shown;
  };
  // Installed wins over everything, even with no offer or with a recorded error. Next, an error
  // keeps the offer visible although it was dismissed. Without an error, dismissing hides it.
  const Case cases[] = {
      {false, {}, false, false, false, {"-"}},
      {true, {}, false, false, false, offer},
      {true, {}, false, false, true, {"-"}},
      {true, "disk full", false, false, true, failed},  // a dismissed offer stays while the error is recorded
      {true, "disk full", true, false, false, failed_downloading},
      {true, "disk full", true, true, false, {"Update installed — it will run the next time you start Vandorelle."}},
      {false, {}, false, true, true, {"Update installed — it will run the next time you start Vandorelle."}},
  };
  for (const Case& c : cases) {
    // A new state for each case keeps flags from carrying over.
    Booted b;
    auto& u = b.state->update_state;
    if (c.available) u.available = offered();
    u.error = c.error;
    u.installing = c.installing;
    u.installed = c.installed;
    u.dismissed = c.dismissed;
    EXPECT_EQ(banner(*b.state), c.shown) << c.available << c.error.value_or("") << c.installing << c.installed
                                         << c.dismissed;
  }
}

TEST(UpdateBanner, ControlsAndTheReleaseNotesLink) {
  Booted b;
  b.state->update_state.available = offered();
  const Node node = update_banner::UpdateBanner(*b.state);
  // The indexes hold for a banner without an error: text, link, spacer, Update. An error line
  // would push the spacer and the button back by one.
  const Node& link = node.children()[1];
  EXPECT_EQ(link.tag(), "a");
  EXPECT_EQ(attr(&link, "href"), "#");
  EXPECT_EQ(attr(&link, "data-arg"), "https://releases.example.org/notes");
  EXPECT_EQ(attr(&node.children()[2], "style"), "flex: 1;");
  EXPECT_EQ(attr(&node.children()[3], "class"), "primary");

  // Starts from the label and uses the action bound to that button, so the view's binding and the
  // route are checked together. The link is not a button, so its event is built by hand below.
  EXPECT_EQ(click_sends(node, "Update"), "InstallUpdate");
  EXPECT_EQ(click_sends(node, "Later"), "DismissUpdate");
  EXPECT_EQ(click_sends(node, "Skip this version"), "SkipUpdateVersion");
  EXPECT_EQ(route("open-release-notes", "https://releases.example.org/notes")->as<Message::OpenLink>().url,
            "https://releases.example.org/notes");
  // The scheme is matched without regard to case.
  EXPECT_TRUE(route("open-release-notes", "HTTPS://releases.example.org/n"));
  // Release notes open over https only.
  for (const char* url : {"http://releases.example.org/notes", "javascript:alert(1)", "file:///etc/passwd",
                          "mailto:a@example.org", "", "https:", "//releases.example.org/notes"}) {
    // Besides other schemes, this refuses an empty address, "https:" with nothing after it, and an
    // address that has no scheme.
    EXPECT_FALSE(route("open-release-notes", url)) << url;
  }
}

}  // namespace
}  // namespace vandorelle::ui
