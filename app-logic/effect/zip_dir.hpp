#pragma once
// The log export archive.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>

namespace vandorelle::app_logic::effect {

// Writes every regular file directly in `source` (no subfolders, no links)
// into a new zip archive at `destination`: deflate, file name only, time
// 1980-01-01 00:00:00. The archive itself is never taken in, even when it is
// written into `source`. Returns the number of files; "No log files to
// export." (and no archive left behind) when there were none; any other
// failure is "Could not export logs: {}" and leaves the partial file.
std::expected<std::size_t, std::string> zip_dir(const std::filesystem::path& source,
                                                const std::filesystem::path& destination);

}  // namespace vandorelle::app_logic::effect
