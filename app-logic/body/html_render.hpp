#pragma once
// HTML rendered as text on gumbo's tree: block elements start lines, lists
// get markers, quotes a "> " prefix, table cells a space between them, and
// text inside `a href` carries the link. Lines are never wrapped.

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "app-logic/body/segments.hpp"

namespace vandorelle::app_logic::body {

// Segments with a "\n" ending each line, runs with the same link joined.
// Nothing when the tree holds more than `max_nodes` nodes or nests deeper
// than `max_depth`: the caller then falls back to stripping tags. Stops, and
// sets `cut`, where the segments reach the bound of what they may hold.
std::optional<std::vector<Segment>> render_html(std::string_view html, bool& cut, std::size_t max_nodes = 2'000'000,
                                                std::size_t max_depth = 10'000);

}  // namespace vandorelle::app_logic::body
