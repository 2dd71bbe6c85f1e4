#pragma once
// The text of HTML without a parse tree: tags dropped, block elements as line
// breaks, a few entities decoded, `a href` kept as links. Linear in the
// input, for markup too large or too deep for the renderer.

#include <cstddef>
#include <string_view>
#include <vector>

#include "app-logic/body/segments.hpp"

namespace vandorelle::app_logic::body {

// Segments as `render_html` gives them. Stops once the text reaches
// `max_bytes` or the segments the bound of what they may hold, and then sets
// `cut`.
std::vector<Segment> strip_tags(std::string_view html, std::size_t max_bytes, bool& cut);

}  // namespace vandorelle::app_logic::body
