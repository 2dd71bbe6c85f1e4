#pragma once
// Putting a new file in place of the executable in one step.

#include <expected>
#include <filesystem>
#include <string>

namespace vandorelle::updater {

// Copies `new_binary` into a fresh temporary file beside the file `executable`
// names (following symbolic links), gives it that file's permissions, flushes
// it and the folder to disk and renames it over the old file, which stays whole
// until then. The temporary file is removed when a step fails.
std::expected<void, std::string> replace_executable(const std::filesystem::path& new_binary,
                                                    const std::filesystem::path& executable);

}  // namespace vandorelle::updater
