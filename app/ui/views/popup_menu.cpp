#include "app/ui/views/popup_menu.hpp"

#include <charconv>
#include <cmath>

namespace vandorelle::ui {
namespace {

// Fixed notation: the shortest digits that read back as the same value, and
// never an exponent, which the style would not take.
std::string plain_decimal(double value) {
  if (!std::isfinite(value)) return "0";
  char digits[400];
  const auto end = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed).ptr;
  return std::string(digits, end);
}

}  // namespace

std::string menu_position(double x, double y) {
  return "left: " + plain_decimal(x) + "px; top: " + plain_decimal(y) + "px;";
}

std::vector<Node> popup_menu(double x, double y, std::string_view close_action, const std::vector<MenuItem>& items) {
  Node menu = el("div").cls("context-menu").style(menu_position(x, y));
  for (const MenuItem& item : items) menu.append(el("button").on_click(item.action).arg(item.arg).text(item.label));
  std::vector<Node> nodes;
  nodes.push_back(el("div")
                      .key("context-overlay")
                      .cls("context-overlay")
                      .on_click(close_action)
                      .on(EventType::ContextMenu, close_action));
  nodes.push_back(std::move(menu).key("context-menu"));
  return nodes;
}

}  // namespace vandorelle::ui
