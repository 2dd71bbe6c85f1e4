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
std::string to_html(const std::vector<Node>& nodes);

}  // namespace vandorelle::ui
