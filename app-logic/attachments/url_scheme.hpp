#pragma once
// Reads the scheme of a URL attribute the way browsers' URL parsers do, so a
// "java&#9;script:" or " javascript:" cannot slip past the scheme check.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vandorelle::app_logic::attachments {

// The lower-case scheme of `url` (an attribute value with its character
// references already decoded), or nothing for a relative URL.
std::optional<std::string> url_scheme(std::string_view url);

// The length of "scheme://" at the very start of `text`, or 0. Stricter than
// `url_scheme`: no spaces or tabs are skipped, for text shown to the user.
std::size_t authority_prefix(std::string_view text);

// Absolute URLs whose scheme is on the allow-list, http and https ones only
// when their host is not local. The view is a local file: a relative or
// scheme-relative URL would resolve against file:// and read the user's
// files, and a local host would reach the user's own services.
bool url_allowed(std::string_view url);

}  // namespace vandorelle::app_logic::attachments
