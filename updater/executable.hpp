#pragma once
// The path of the running executable.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vandorelle::updater {

// Resolved once per process and then remembered: after an installation has
// renamed a new file over the executable, the kernel names the running image
// "<path> (deleted)", and a second installation must still target <path>.
std::expected<std::filesystem::path, std::string> current_executable();

// The target of /proc/self/exe without the kernel's " (deleted)" marker, when
// a file exists at the unmarked path.
std::filesystem::path live_path_of(std::string_view link_target);

// Test seam: makes current_executable() return `path` (none: the real one).
// Not reachable from any setting.
void set_executable_path_for_testing(std::optional<std::filesystem::path> path);

}  // namespace vandorelle::updater
