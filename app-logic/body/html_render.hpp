#pragma once
// HTML rendered as annotated text lines on gumbo's tree: block elements start
// lines, lists get markers, quotes a "> " prefix, table cells a space between
// them, and text inside `a href` carries the link. Lines are never wrapped.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vandorelle::app_logic::body {

struct Fragment {
  std::string text;
  std::optional<std::string> link;
};
using RenderedLine = std::vector<Fragment>;

// Nothing when the tree holds more than `max_nodes` nodes or nests deeper
// than `max_depth`: the caller then falls back to stripping tags.
std::optional<std::vector<RenderedLine>> render_html(std::string_view html, std::size_t max_nodes = 2'000'000,
                                                     std::size_t max_depth = 10'000);

}  // namespace vandorelle::app_logic::body
