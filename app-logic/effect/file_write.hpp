#pragma once
// Writing whole files for the effects that save something the user chose.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <system_error>

namespace vandorelle::app_logic::effect {

// "{message} (os error {n})": the system's text for a file error.
std::string os_error_text(std::error_code code);
// The same for the current errno.
std::string last_os_error_text();

// Writes everything to `fd`, retrying interrupted and short writes.
std::expected<void, std::string> write_all(int fd, std::span<const char> bytes);

// Creates or truncates `path` (0666 before the umask) and writes `bytes`.
std::expected<void, std::string> write_file(const std::filesystem::path& path, std::span<const char> bytes);

}  // namespace vandorelle::app_logic::effect
