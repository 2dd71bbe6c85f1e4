#pragma once
// File names that come from mail, made safe to use as one name in a folder.

#include <string>
#include <string_view>

namespace vandorelle::app_logic::attachments {

inline constexpr std::size_t kMaxFileNameBytes = 255;

// The last component of `name` (after its last slash or backslash), without
// NUL, control or bidirectional-formatting characters or invalid UTF-8,
// trimmed of white space and cut to 255 bytes keeping a short extension;
// "attachment" when nothing usable, ".", or ".." is left. Used for temporary
// files and for the name the save dialog suggests.
std::string clean_file_name(std::string_view name);

// The cleaned `name` as its copy number `number`: "report (2).pdf", still
// within 255 bytes.
std::string numbered_file_name(std::string_view name, unsigned number);

}  // namespace vandorelle::app_logic::attachments
