/*
 * Feeds hand-built click events to the router that app_router() returns and checks the message
 * that comes back. The first test compares message names over a table, the second reads the
 * payload fields, and the third covers events that must give no message. Nothing is dispatched, so
 * no application state takes part and the tests can run in any order.
 */
#include <gtest/gtest.h>

#include "app/ui/views/routes.hpp"

namespace vandorelle::ui {
namespace {

using app_logic::state::Message;

// The strings are taken by value and moved into the event, so callers can pass literals. An
// omitted arg or value stays empty.
Event event(std::string action, std::string arg = {}, std::string value = {}) {
  Event e;
  e.type = "click";
  e.action = std::move(action);
  e.arg = std::move(arg);
  e.value = std::move(value);
  return e;
}

TEST(FrameRoutes, EachControlGivesItsMessage) {
  const AppRouter router = app_router();
  struct Case {
    Event in;
    std::string_view message;
  };
  const Case cases[] = {
      {event("select-account", "2"), "SelectAccount"},     {event("show-add-account"), "ShowAddAccount"},
      {event("toggle-theme"), "ToggleTheme"},              {event("open-settings"), "OpenSettings"},
      {event("select-folder", "", "Archive"), "SelectFolder"}, {event("refresh-all"), "RefreshAll"},
      {event("cancel-delete-checked"), "CancelDeleteChecked"}, {event("confirm-delete-checked"), "ConfirmDeleteChecked"},
      {event("display-remote-content", "<m@x>"), "ConfirmRemoteContent"},
      {event("refuse-remote-content", "<m@x>"), "ConfirmRemoteContent"},
      {event("dismiss-reauth"), "DismissReauth"},          {event("confirm-reauth"), "ConfirmReauth"},
      {event("confirm-open-link"), "ConfirmOpenLink"},     {event("cancel-open-link"), "ConfirmOpenLink"},
  };
  for (const Case& c : cases) {
    auto message = router.route(c.in);
    // Stops the test here on an empty result, because the next line dereferences the optional.
    ASSERT_TRUE(message) << c.in.action;
    EXPECT_EQ(debug_name(*message), c.message) << c.in.action;
  }
}

TEST(FrameRoutes, PayloadsComeFromTheEvent) {
  const AppRouter router = app_router();
  EXPECT_EQ(router.route(event("select-account", "2"))->as<Message::SelectAccount>().index, 2u);
  EXPECT_EQ(router.route(event("select-folder", "", "Archive"))->as<Message::SelectFolder>().name, "Archive");
  const auto shown = router.route(event("display-remote-content", "<m@x>"))->as<Message::ConfirmRemoteContent>();
  EXPECT_EQ(shown.message_id, "<m@x>");
  // Display and refuse give the same message type, so a comparison by name cannot tell them apart;
  // this flag does.
  EXPECT_TRUE(shown.display);
  EXPECT_FALSE(router.route(event("refuse-remote-content", "<m@x>"))->as<Message::ConfirmRemoteContent>().display);
  EXPECT_TRUE(router.route(event("confirm-open-link"))->as<Message::ConfirmOpenLink>().open);
  EXPECT_FALSE(router.route(event("cancel-open-link"))->as<Message::ConfirmOpenLink>().open);
}

TEST(FrameRoutes, MalformedOrUnknownEventsGiveNothing) {
  const AppRouter router = app_router();
  // In turn: nothing to parse, a minus sign, trailing text, more digits than a 64-bit index can
  // hold, and a leading space. The index must be the whole string.
  for (const char* arg : {"", "-1", "1x", "99999999999999999999999", " 1"}) {
    EXPECT_FALSE(router.route(event("select-account", arg))) << arg;
  }
  EXPECT_FALSE(router.route(event("no-such-action")));
}

}  // namespace
}  // namespace vandorelle::ui
