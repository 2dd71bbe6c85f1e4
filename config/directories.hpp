#pragma once
// Where the configuration and log files live: below VANDORELLE_DATA_DIR when
// that variable is present (even empty), else in the per-user directories.
// Nothing is cached and nothing is created.

#include <expected>
#include <filesystem>

#include "config/config_error.hpp"

namespace vandorelle::config {

// The configuration directory ("config" below the data root).
std::expected<std::filesystem::path, ConfigError> config_dir();

// config_dir() joined with "config.json", or "vandorelle-config.json" in the
// working directory when no configuration directory can be determined.
std::filesystem::path config_file_path();

namespace logs {

// The log directory ("logs" below the data root or the local data directory).
std::expected<std::filesystem::path, ConfigError> log_dir();

}  // namespace logs

}  // namespace vandorelle::config
