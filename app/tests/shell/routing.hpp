#pragma once
// Routing a page event through the window's router, as the page reports it.

#include <optional>
#include <string>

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

}  // namespace vandorelle::ui::testing
