/*
 * Converts the window geometry to and from JSON and ties both directions to a file. Saving builds
 * an ordered object and passes it to the shared JSON file helper; loading gives that helper the
 * record reader, which checks each value's type and range before a geometry is returned.
 */
#include "config/window.hpp"

#include <limits>

#include "config/json_file.hpp"

namespace vandorelle::config::window {

namespace {

namespace jr = core::json_reader;

// The limits are passed to the reader, so a value such as 2147483648 comes back as an error and
// the narrowing cast below cannot change a number.
jr::Read<std::int32_t> read_i32(const jr::Value& v) {
  auto n =
      jr::read_signed(v, "i32", std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max());
  if (!n) return std::unexpected(std::move(n.error()));
  return static_cast<std::int32_t>(*n);
}

jr::Read<std::uint32_t> read_u32(const jr::Value& v) {
  auto n = jr::read_unsigned(v, "u32", std::numeric_limits<std::uint32_t>::max());
  if (!n) return std::unexpected(std::move(n.error()));
  return static_cast<std::uint32_t>(*n);
}

}  // namespace

nlohmann::ordered_json to_json(const WindowGeometry& geometry) {
  // An ordered object keeps insertion order, so the file lists x, y, width, height, maximized. A
  // plain nlohmann object would sort the keys and start with height.
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["x"] = geometry.x;
  j["y"] = geometry.y;
  j["width"] = geometry.width;
  j["height"] = geometry.height;
  j["maximized"] = geometry.maximized;
  return j;
}

std::expected<WindowGeometry, jr::JsonError> read_window_geometry(const jr::Value& value) {
  WindowGeometry out;
  // Each entry binds a key to a member of out and the function that reads it. The order also
  // matters for the array form, where the first element goes to x and the last to maximized.
  const jr::Field fields[] = {
      {"x", false, false, jr::into(out.x, read_i32)},
      {"y", false, false, jr::into(out.y, read_i32)},
      {"width", false, false, jr::into(out.width, read_u32)},
      {"height", false, false, jr::into(out.height, read_u32)},
      {"maximized", false, false, jr::into(out.maximized, jr::read_bool)},
  };
  if (auto read = jr::read_record(value, {"struct WindowGeometry", "struct WindowGeometry with 5 elements"}, fields);
      !read) {
    // Members read before the error may already be set in out, but it is dropped here, so callers
    // see no partial geometry.
    return std::unexpected(std::move(read.error()));
  }
  return out;
}

std::expected<std::optional<WindowGeometry>, ConfigError> WindowStore::load() const {
  return json_file::load(path_, read_window_geometry);
}

std::expected<void, ConfigError> WindowStore::save(const WindowGeometry& geometry) const {
  return json_file::save(path_, to_json(geometry));
}

}  // namespace vandorelle::config::window
