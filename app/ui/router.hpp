#pragma once
// Maps page events to application messages by action name. An event with an
// unknown action, or one its handler rejects (nullopt), yields nothing.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "app/ui/event.hpp"

namespace vandorelle::ui {

template <typename Message>
class Router {
 public:
  using Handler = std::function<std::optional<Message>(const Event&)>;

  Router& on(std::string action, Handler handler) {
    handlers_.insert_or_assign(std::move(action), std::move(handler));
    return *this;
  }

  std::optional<Message> route(const Event& event) const {
    auto it = handlers_.find(event.action);
    if (it == handlers_.end()) return std::nullopt;
    return it->second(event);
  }

 private:
  std::unordered_map<std::string, Handler> handlers_;
};

}  // namespace vandorelle::ui
