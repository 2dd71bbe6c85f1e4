#pragma once
// Verifying a downloaded file against a published SHA-256 checksum file.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "updater/update_error.hpp"

namespace vandorelle::updater {

// The expected digest is the checksum text's first run of non-white-space
// characters, ASCII lower-cased (a following file name is not looked at); it
// must equal the file's digest in lower-case hex.
std::expected<void, UpdateError> verify_sha256(const std::filesystem::path& file, std::string_view checksum_text);

// The file's SHA-256 as 64 lower-case hexadecimal digits.
std::expected<std::string, UpdateError> sha256_hex(const std::filesystem::path& file);

}  // namespace vandorelle::updater
