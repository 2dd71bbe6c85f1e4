/*
 * Joins AppConfig's JSON form to the file at the store's path. Only a missing file loads as
 * defaults; an unreadable or malformed one stays an error.
 */
#include "config/config_store.hpp"

#include "config/json_file.hpp"

namespace vandorelle::config {

std::expected<AppConfig, ConfigError> ConfigStore::load() const {
  auto loaded = json_file::load(path_, read_app_config);
  if (!loaded) return std::unexpected(std::move(loaded.error()));
  return loaded->value_or(AppConfig{});
}

std::expected<void, ConfigError> ConfigStore::save(const AppConfig& config) const {
  return json_file::save(path_, to_json(config));
}

}  // namespace vandorelle::config
