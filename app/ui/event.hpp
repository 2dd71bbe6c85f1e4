#pragma once
// An event reported by the page: which binding fired, with what.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "app/ui/patch.hpp"

namespace vandorelle::ui {

struct Event {
  std::uint64_t seq = 0;   // the page's running number of reported events
  std::string type;        // "click", "input", "change", "keydown", "blur", "focus", "contextmenu"
  std::string action;      // the binding's action name
  std::string arg;         // the element's "data-arg"
  std::string value;       // a field's text; "true"/"false" for a check box
  std::string key;         // the key of a key press
  double x = 0;            // pointer position in the viewport, CSS pixels
  double y = 0;
  Path path;               // the bound element, from the mount element
};

struct EventError {
  std::string detail;
  std::string text() const { return "malformed page event: " + detail; }
};

std::expected<Event, EventError> parse_event(std::string_view json);

}  // namespace vandorelle::ui
