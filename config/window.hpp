#pragma once
// The main window's saved geometry, kept in "window.json".

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>

#include <nlohmann/json.hpp>

#include "config/config_error.hpp"
#include "core/json_reader.hpp"

namespace vandorelle::config::window {

struct WindowGeometry {
  std::int32_t x = 0;  // outer position, physical pixels, may be negative
  std::int32_t y = 0;
  std::uint32_t width = 0;  // inner size, physical pixels
  std::uint32_t height = 0;
  bool maximized = false;
  friend bool operator==(const WindowGeometry&, const WindowGeometry&) = default;
};

nlohmann::ordered_json to_json(const WindowGeometry& geometry);
// All five keys are required.
std::expected<WindowGeometry, core::json_reader::JsonError> read_window_geometry(const core::json_reader::Value& value);

class WindowStore {
 public:
  explicit WindowStore(std::filesystem::path path) : path_(std::move(path)) {}
  static WindowStore create(std::filesystem::path path) { return WindowStore(std::move(path)); }

  const std::filesystem::path& path() const { return path_; }

  // None when the file does not exist.
  std::expected<std::optional<WindowGeometry>, ConfigError> load() const;
  std::expected<void, ConfigError> save(const WindowGeometry& geometry) const;

 private:
  std::filesystem::path path_;
};

}  // namespace vandorelle::config::window
