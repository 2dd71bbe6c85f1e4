#pragma once
// The usual shapes of a route: a message that needs nothing from the event,
// one that carries the event's value (a field's text) and one that carries
// its arg (the data the view wrote on the control).

#include <optional>
#include <string>
#include <string_view>

#include "app/ui/views/routes.hpp"

namespace vandorelle::ui::routes {

template <typename M>
void fixed(AppRouter& router, std::string_view action) {
  router.on(std::string(action), [](const Event&) -> std::optional<app_logic::state::Message> { return M{}; });
}

template <typename M>
void with_value(AppRouter& router, std::string_view action) {
  router.on(std::string(action), [](const Event& e) -> std::optional<app_logic::state::Message> { return M{e.value}; });
}

template <typename M>
void with_arg(AppRouter& router, std::string_view action) {
  router.on(std::string(action), [](const Event& e) -> std::optional<app_logic::state::Message> { return M{e.arg}; });
}

}  // namespace vandorelle::ui::routes
