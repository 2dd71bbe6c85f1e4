#pragma once
// A closed set of alternatives, made from any one of them and asked which it
// holds: the shape of the application message and of the effect.

#include <type_traits>
#include <utility>
#include <variant>

namespace vandorelle::app_logic {

template <typename... Alternatives>
struct OneOf {
  using Variant = std::variant<Alternatives...>;

  template <typename T>
    requires std::is_constructible_v<Variant, T&&>
  OneOf(T&& v) : value(std::forward<T>(v)) {}

  template <typename T>
  bool is() const {
    return std::holds_alternative<T>(value);
  }
  template <typename T>
  const T& as() const {
    return std::get<T>(value);
  }

  Variant value;
};

}  // namespace vandorelle::app_logic
