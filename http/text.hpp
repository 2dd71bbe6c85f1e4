#pragma once
// Reading a response body as text.

#include <string>
#include <string_view>

namespace vandorelle::http {

// The bytes as UTF-8, each maximal invalid sequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

}  // namespace vandorelle::http
