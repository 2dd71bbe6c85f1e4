#pragma once
// Whole-file reads and crash-safe whole-file replacement for the JSON files.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "config/config_error.hpp"

namespace vandorelle::config::file_io {

// The file's bytes, none when it does not exist; any other failure is Io.
std::expected<std::optional<std::string>, ConfigError> read_if_exists(const std::filesystem::path& path);

// The sibling written before the rename: the extension replaced by
// "json.tmp" ("config.json" -> "config.json.tmp").
std::filesystem::path temporary_path(const std::filesystem::path& path);

// Creates the missing parent directories, writes `text` whole to the
// temporary sibling, flushes it to disk and renames it over `path` (then
// flushes the directory), so that `path` always holds an old or a new
// complete file. A failure leaves `path` untouched.
std::expected<void, ConfigError> replace_file(const std::filesystem::path& path, std::string_view text);

}  // namespace vandorelle::config::file_io
