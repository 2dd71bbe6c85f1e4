/*
 * Checks the two steps that take a page event from JSON text to a message. parse_event yields an
 * Event or an error, and a Router runs the handler registered for the event's action. The steps
 * are tested apart: the router test fills in its Event by hand.
 */
#include "app/ui/event.hpp"

#include <gtest/gtest.h>

#include "app/ui/router.hpp"

namespace vandorelle::ui {
namespace {

TEST(Event, ReadsEveryFieldOfAPageEvent) {
  // The unknown member "extra" must not make the message fail, and empty strings are accepted as
  // values.
  auto e = parse_event(R"({"seq":7,"type":"contextmenu","action":"row-menu","arg":"3","value":"",)"
                       R"("key":"","x":12.5,"y":40,"path":[1,0,4],"extra":true})");
  ASSERT_TRUE(e.has_value()) << e.error().text();
  EXPECT_EQ(e->seq, 7u);
  EXPECT_EQ(e->type, "contextmenu");
  EXPECT_EQ(e->action, "row-menu");
  EXPECT_EQ(e->arg, "3");
  EXPECT_EQ(e->x, 12.5);
  EXPECT_EQ(e->y, 40);
  EXPECT_EQ(e->path, (Path{1, 0, 4}));
}

TEST(Event, MalformedMessagesAreRefused) {
  // Broken JSON, missing members, wrong types and numbers out of range. The last path index is
  // 2^32, one more than 32 bits can hold, and must be refused rather than wrap to 0.
  const char* bad[] = {
      "", "not json", "[1,2]", R"({"type":"click","action":"a"})", R"({"seq":-1,"type":"click","action":"a"})",
      R"({"seq":1,"action":"a"})", R"({"seq":1,"type":"click","action":5})", R"({"seq":1,"type":"click","action":"a","x":"1"})",
      R"({"seq":1,"type":"click","action":"a","path":[0,-1]})", R"({"seq":1,"type":"click","action":"a","path":{}})",
      R"({"seq":1,"type":"click","action":"a","path":[4294967296]})",
  };
  for (const char* json : bad) {
    auto e = parse_event(json);
    EXPECT_FALSE(e.has_value()) << json;
    if (!e) {
      EXPECT_TRUE(e.error().text().starts_with("malformed page event: "));
    }
  }
}

TEST(Router, MapsActionsToMessagesAndDropsTheRest) {
  enum class Msg { Select, Toggle };
  Router<std::pair<Msg, int>> router;
  router.on("select", [](const Event& e) -> std::optional<std::pair<Msg, int>> {
    // Checked before std::stoi, which throws on an empty text or on "x" and would read "2x" as 2.
    if (e.arg.empty() || e.arg.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    return std::pair{Msg::Select, std::stoi(e.arg)};
  });
  router.on("toggle", [](const Event&) { return std::optional(std::pair{Msg::Toggle, 0}); });

  Event e;
  e.action = "select";
  e.arg = "2";
  EXPECT_EQ(router.route(e), std::optional(std::pair{Msg::Select, 2}));
  e.arg = "x";
  EXPECT_EQ(router.route(e), std::nullopt);
  e.action = "toggle";
  EXPECT_EQ(router.route(e), std::optional(std::pair{Msg::Toggle, 0}));
  // An action without a handler gives the same nullopt as a handler that refuses its argument.
  e.action = "unknown";
  EXPECT_EQ(router.route(e), std::nullopt);
}

}  // namespace
}  // namespace vandorelle::ui
