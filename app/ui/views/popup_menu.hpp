#pragma once
// The small right-click menu that the conversation list and the chat pane
// open at the pointer: a transparent overlay that closes it on any click,
// and the menu itself with its buttons.

#include <string>
#include <string_view>
#include <vector>

#include "app/ui/node.hpp"

namespace vandorelle::ui {

struct MenuItem {
  std::string_view label;
  std::string_view action;
  std::string arg;
};

// "left: 120px; top: 12.5px;": each position in its shortest plain decimal form.
std::string menu_position(double x, double y);

// The overlay (a click or right click on it reports `close_action`) followed
// by the menu at (x, y).
std::vector<Node> popup_menu(double x, double y, std::string_view close_action, const std::vector<MenuItem>& items);

}  // namespace vandorelle::ui
