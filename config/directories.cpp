/*
 * Picks the folders for configuration and for logs, trying the data root first and the per-user
 * directories second.
 */
#include "config/directories.hpp"

#include <cstdlib>
#include <optional>

#include "config/dirs.hpp"

namespace vandorelle::config {

namespace {

namespace fs = std::filesystem;

// Present but empty still counts: an empty root gives the relative paths "config" and "logs".
std::optional<fs::path> data_root() {
  const char* root = std::getenv("VANDORELLE_DATA_DIR");
  if (root == nullptr) return std::nullopt;
  return fs::path(root);  // used as given, relative or empty included
}

}  // namespace

std::expected<fs::path, ConfigError> config_dir() {
  if (auto root = data_root()) return *root / "config";
  auto dirs = dirs::project_dirs();
  if (!dirs) return std::unexpected(ConfigError::no_config_dir());
  return dirs->config_dir;
}

fs::path config_file_path() {
  auto dir = config_dir();
  // The reason for the failure is dropped here; the caller gets a relative path instead.
  return dir ? *dir / "config.json" : fs::path("vandorelle-config.json");
}

namespace logs {

std::expected<fs::path, ConfigError> log_dir() {
  if (auto root = data_root()) return *root / "logs";
  auto dirs = dirs::project_dirs();
  if (!dirs) return std::unexpected(ConfigError::no_config_dir());
  return dirs->data_local_dir / "logs";
}

}  // namespace logs

}  // namespace vandorelle::config
