#pragma once
// Keeps the log directory from growing without bound: of the regular files
// whose names begin with prefix and end with suffix (and whose birth time the
// file system knows), the oldest by birth time are deleted once there are
// max_files or more, until max_files - 1 remain, leaving room for the file
// about to be opened. Problems are reported on standard error and otherwise
// ignored.

#include <cstddef>
#include <filesystem>
#include <string_view>

namespace vandorelle::logging {

void prune_day_files(const std::filesystem::path& dir, std::string_view prefix, std::string_view suffix,
                     std::size_t max_files);

}  // namespace vandorelle::logging
