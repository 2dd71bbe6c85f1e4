#pragma once
// Reads the scheme of a URL attribute the way browsers' URL parsers do, so a
// "java&#9;script:" or " javascript:" cannot slip past the scheme check.

#include <optional>
#include <string>
#include <string_view>

namespace vandorelle::app_logic::attachments {

// The lower-case scheme of `url` (an attribute value with its character
// references already decoded), or nothing for a relative URL.
std::optional<std::string> url_scheme(std::string_view url);

// Relative URLs and URLs whose scheme is on the allow-list.
bool url_allowed(std::string_view url);

}  // namespace vandorelle::app_logic::attachments
