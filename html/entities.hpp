#pragma once
// Character references in text read without the tree builder.

#include <string>
#include <string_view>

namespace vandorelle::html {

// Numeric references and the common named ones decoded; anything else, and
// a reference naming no character, stays as written or becomes U+FFFD.
// Linear in the text whatever its content.
std::string decode_references(std::string_view text);

}  // namespace vandorelle::html
