#pragma once
// The text of HTML without a parse tree: tags dropped, block elements as line
// breaks, a few entities decoded. Linear in the input, for markup too large
// or too deep for the renderer.

#include <string>
#include <string_view>

namespace vandorelle::app_logic::body {

std::string strip_tags(std::string_view html);

}  // namespace vandorelle::app_logic::body
