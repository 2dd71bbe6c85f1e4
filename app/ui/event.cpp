/*
 * Turns one JSON message from the page into an Event, or into an EventError for the first check
 * that fails. parse_event settles the object and its seq, then reads the other fields through
 * helpers that look a name up, check its type and only then convert it. Names it does not ask for
 * are ignored.
 */
#include "app/ui/event.hpp"

#include <nlohmann/json.hpp>

namespace vandorelle::ui {
namespace {

using Json = nlohmann::json;

// An absent optional field reads as empty text, but one present as null or a number is an error
// even when optional.
std::expected<std::string, EventError> text_field(const Json& object, const char* name, bool required) {
  auto it = object.find(name);
  if (it == object.end()) {
    if (required) return std::unexpected(EventError{std::string("missing ") + name});
    return std::string();
  }
  if (!it->is_string()) return std::unexpected(EventError{std::string(name) + " is not text"});
  return it->get<std::string>();
}

std::expected<double, EventError> number_field(const Json& object, const char* name) {
  auto it = object.find(name);
  if (it == object.end()) return 0.0;
  if (!it->is_number()) return std::unexpected(EventError{std::string(name) + " is not a number"});
  return it->get<double>();
}

std::expected<Path, EventError> path_field(const Json& object) {
  Path path;
  auto it = object.find("path");
  if (it == object.end()) return path;
  if (!it->is_array()) return std::unexpected(EventError{"path is not a list"});
  for (const Json& step : *it) {
    // The range is tested on 64 bits because narrowing first would wrap 4294967296 to 0;
    // 4294967295 still passes, while -1 and 1.0 fail the type test.
    if (!step.is_number_unsigned() || step.get<std::uint64_t>() > UINT32_MAX) {
      return std::unexpected(EventError{"path step is not an index"});
    }
    path.push_back(step.get<std::uint32_t>());
  }
  return path;
}

}  // namespace

std::expected<Event, EventError> parse_event(std::string_view json) {
  // With exceptions off, malformed input comes back as a discarded value, tested next.
  const Json object = Json::parse(json, nullptr, false);
  if (object.is_discarded() || !object.is_object()) return std::unexpected(EventError{"not a JSON object"});
  auto seq = object.find("seq");
  if (seq == object.end() || !seq->is_number_unsigned()) return std::unexpected(EventError{"missing seq"});

  Event event;
  event.seq = seq->get<std::uint64_t>();
  auto take = [&](std::string& into, const char* name, bool required) -> std::expected<void, EventError> {
    auto v = text_field(object, name, required);
    if (!v) return std::unexpected(v.error());
    into = std::move(*v);
    return {};
  };
  // The order here decides which error is reported when several fields are bad.
  for (auto [into, name, required] : {std::tuple{&event.type, "type", true}, {&event.action, "action", true},
                                      {&event.arg, "arg", false}, {&event.value, "value", false},
                                      {&event.key, "key", false}}) {
    if (auto ok = take(*into, name, required); !ok) return std::unexpected(ok.error());
  }
  auto x = number_field(object, "x");
  auto y = number_field(object, "y");
  auto path = path_field(object);
  if (!x) return std::unexpected(x.error());
  if (!y) return std::unexpected(y.error());
  if (!path) return std::unexpected(path.error());
  event.x = *x;
  event.y = *y;
  event.path = std::move(*path);
  return event;
}

}  // namespace vandorelle::ui
