#pragma once
// The text of HTML without a parse tree: tags dropped, block elements as line
// breaks, a few entities decoded, `a href` kept as links. Linear in the
// input, for markup too large or too deep for the renderer.

#include <cstddef>
#include <string_view>
#include <vector>

#include "app-logic/body/html_render.hpp"

namespace vandorelle::app_logic::body {

// Stops once the text reaches `max_bytes`, and then sets `cut`.
std::vector<Fragment> strip_tags(std::string_view html, std::size_t max_bytes, bool& cut);

}  // namespace vandorelle::app_logic::body
