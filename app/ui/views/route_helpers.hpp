#pragma once
// Small builders of routes for the reading views: a message that needs
// nothing from the event, one built from the element's argument, one from a
// decimal index. An argument that does not parse yields no message.

#include <charconv>
#include <optional>
#include <string_view>

#include "app/ui/views/routes.hpp"

namespace vandorelle::ui::route {

using app_logic::state::Message;
using Result = std::optional<Message>;
using Handler = AppRouter::Handler;

inline std::optional<std::size_t> decimal(std::string_view text) {
  std::size_t value = 0;
  const char* end = text.data() + text.size();
  const auto parsed = std::from_chars(text.data(), end, value);
  if (text.empty() || parsed.ec != std::errc() || parsed.ptr != end) return std::nullopt;
  return value;
}

template <typename M>
Handler always() {
  return [](const Event&) -> Result { return Message(M{}); };
}

template <typename M>
Handler with_arg() {
  return [](const Event& e) -> Result {
    if (e.arg.empty()) return std::nullopt;
    return Message(M{e.arg});
  };
}

template <typename M>
Handler with_index() {
  return [](const Event& e) -> Result {
    auto index = decimal(e.arg);
    if (!index) return std::nullopt;
    return Message(M{*index});
  };
}

}  // namespace vandorelle::ui::route
