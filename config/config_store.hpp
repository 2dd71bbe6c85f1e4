#pragma once
// Loads and saves one "config.json".

#include <expected>
#include <filesystem>

#include "config/app_config.hpp"
#include "config/config_error.hpp"

namespace vandorelle::config {

class ConfigStore {
 public:
  explicit ConfigStore(std::filesystem::path path) : path_(std::move(path)) {}
  static ConfigStore create(std::filesystem::path path) { return ConfigStore(std::move(path)); }

  const std::filesystem::path& path() const { return path_; }

  // The defaults when the file does not exist; Io or Json otherwise.
  std::expected<AppConfig, ConfigError> load() const;
  // Pretty JSON (two spaces), replacing the file whole.
  std::expected<void, ConfigError> save(const AppConfig& config) const;

 private:
  std::filesystem::path path_;
};

}  // namespace vandorelle::config
