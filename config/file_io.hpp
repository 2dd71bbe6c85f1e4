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

// The stem of the temporary siblings: the extension replaced by "json.tmp"
// ("config.json" -> "config.json.tmp"); each save adds a unique suffix.
std::filesystem::path temporary_path(const std::filesystem::path& path);

// Creates the missing parent directories, writes `text` whole to a temporary
// sibling of its own (created exclusively, owner-only), flushes it to disk and
// renames it over `path` (then flushes the directory), so that a reader always
// sees a whole old or whole new file. Saves of one file from any thread or
// process take turns through the sibling lock file "<name>.lock", which is
// removed again. A failure leaves `path` untouched and no temporary file.
std::expected<void, ConfigError> replace_file(const std::filesystem::path& path, std::string_view text);

}  // namespace vandorelle::config::file_io
