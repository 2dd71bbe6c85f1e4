/*
 * Strips a web view's context menu in two passes: first the stock actions listed below, then the
 * separators left with nothing to divide. Both passes collect items while walking the list and
 * remove them afterwards, because removal changes the list being walked.
 */
#include "app/ui/context_menu.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include <webkit2/webkit2.h>

namespace vandorelle::ui {
namespace {

// Whatever is not listed stays in the menu, so a further action that navigates has to be added
// here.
constexpr std::array kNavigationActions = {
    WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK,
    WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW,
    WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK,
    WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW,
    WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK,
    WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW,
    WEBKIT_CONTEXT_MENU_ACTION_GO_BACK,
    WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD,
    WEBKIT_CONTEXT_MENU_ACTION_STOP,
    WEBKIT_CONTEXT_MENU_ACTION_RELOAD,
    WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW,
    WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW,
    WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK,
    WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_AUDIO_TO_DISK,
};

bool is_navigation(WebKitContextMenuItem* item) {
  const auto action = webkit_context_menu_item_get_stock_action(item);
  return std::ranges::find(kNavigationActions, action) != kNavigationActions.end();
}

bool is_separator(WebKitContextMenuItem* item) { return webkit_context_menu_item_is_separator(item) != FALSE; }

}  // namespace

void remove_navigation_items(WebKitContextMenu* menu) {
  std::vector<WebKitContextMenuItem*> doomed;
  for (GList* l = webkit_context_menu_get_items(menu); l != nullptr; l = l->next) {
    auto* item = static_cast<WebKitContextMenuItem*>(l->data);
    if (is_navigation(item)) doomed.push_back(item);
  }
  for (auto* item : doomed) webkit_context_menu_remove(menu, item);

  // Separators that no longer separate anything.
  doomed.clear();
  // The last item that stays so far. A separator goes when nothing, or another separator, stays
  // before it: separator, Copy, separator, separator loses its first and fourth in this loop.
  WebKitContextMenuItem* previous = nullptr;
  for (GList* l = webkit_context_menu_get_items(menu); l != nullptr; l = l->next) {
    auto* item = static_cast<WebKitContextMenuItem*>(l->data);
    if (is_separator(item) && (previous == nullptr || is_separator(previous))) {
      doomed.push_back(item);
    } else {
      previous = item;
    }
  }
  // A separator that stayed last has nothing after it. In that example this takes the third item,
  // and only Copy is left.
  if (previous != nullptr && is_separator(previous)) doomed.push_back(previous);
  for (auto* item : doomed) webkit_context_menu_remove(menu, item);
}

}  // namespace vandorelle::ui
