#pragma once
// Routing a page event through the window's router, as the page reports it.

#include <optional>
#include <string>

#include "app/tests/shell/tree.hpp"
#include "app/ui/views/routes.hpp"

namespace vandorelle::ui::testing {

inline std::optional<app_logic::state::Message> route(std::string action, std::string arg = {},
                                                      std::string value = {}) {
  static const AppRouter router = app_router();
  Event e;
  e.action = std::move(action);
  e.arg = std::move(arg);
  e.value = std::move(value);
  return router.route(e);
}

// A field's event: the text is the event's value.
inline std::optional<app_logic::state::Message> route_value(std::string action, std::string value) {
  return route(std::move(action), {}, std::move(value));
}

// What a click on the button labelled `label` below `root` sends: its bound
// action and argument through the router, as a message's name ("" for none,
// "no button" when there is no such button).
inline std::string click_sends(const Node& root, const std::string& label) {
  std::vector<const Node*> found;
  collect(root, has_tag_text("button", label), found);
  if (found.empty()) return "no button";
  static const AppRouter router = app_router();
  Event e;
  e.type = "click";
  e.action = attr(found[0], "data-on-click");
  if (const std::string* arg = found[0]->attribute("data-arg")) e.arg = *arg;
  auto message = router.route(e);
  return message ? std::string(app_logic::state::debug_name(*message)) : "";
}

}  // namespace vandorelle::ui::testing
