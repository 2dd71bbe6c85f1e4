#pragma once
// Unpacking the program's binary from a release archive (XZ-compressed tar).

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string_view>

#include "updater/update_error.hpp"

namespace vandorelle::updater {

// The name of the program's binary inside release archives.
inline constexpr std::string_view kBinaryName = "vandorelle";
// Far above the real binary; a larger member is refused rather than written.
inline constexpr std::uint64_t kMaxBinaryBytes = 1024ull * 1024 * 1024;

// Writes the first regular file named "vandorelle" (in any folder) to
// `destination`/vandorelle with mode 0755 and returns its path. Nothing else
// is ever written. The whole archive is read, and one that is not
// XZ-compressed, is damaged or holds an absolute path, a ".." component, a
// link or a device is refused.
// `max_bytes` bounds the binary's size.
std::expected<std::filesystem::path, UpdateError> extract_binary(const std::filesystem::path& archive,
                                                                 const std::filesystem::path& destination,
                                                                 std::uint64_t max_bytes = kMaxBinaryBytes);

}  // namespace vandorelle::updater
