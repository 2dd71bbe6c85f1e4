#pragma once
// Name and content type under which a file is attached.

#include <filesystem>
#include <string>
#include <string_view>

namespace vandorelle::mailer {

// The path's last component when it is an ordinary name in valid UTF-8,
// else "attachment".
std::string attachment_file_name(const std::filesystem::path& path);

// The content type for the path's extension (case-insensitive), or
// "application/octet-stream" when there is none or it is not known.
std::string_view content_type_for(const std::filesystem::path& path);

}  // namespace vandorelle::mailer
