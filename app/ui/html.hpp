#pragma once
// Markup of a view tree: the only place where text becomes HTML. Used for the
// page shell, which carries the first render so that the page has painted it
// once it has loaded.

#include <string>
#include <string_view>
#include <vector>

#include "app/ui/node.hpp"

namespace vandorelle::ui {

std::string escape_text(std::string_view text);
std::string escape_attribute(std::string_view value);

void append_html(std::string& out, const Node& node);
// Whether the page's parser builds exactly `node`'s children from their
// markup: only tags it never closes or moves on its own, and no button in a
// button nor link in a link. Views keep to that; a random tree may not.
bool children_round_trip(const Node& node);
std::string to_html(const std::vector<Node>& nodes);

}  // namespace vandorelle::ui
