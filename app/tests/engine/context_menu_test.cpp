/*
 * Fills a context menu with stock items, runs remove_navigation_items on it and compares the
 * actions that are left, in order.
 */
#include "app/ui/context_menu.hpp"

#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include "app/tests/engine/harness.hpp"

namespace vandorelle::ui {
namespace {

TEST(ContextMenu, KeepsEditingItemsAndDropsNavigationWithItsSeparators) {
  if (!testing::display_available()) GTEST_SKIP() << "no display: run through tests/support/with-xvfb";
  WebKitContextMenu* menu = webkit_context_menu_new();
  // NO_ACTION stands for a separator here. Without back, reload, open link and download, what
  // remains is separator, copy, separator, separator, paste, separator, so the input covers a
  // leading, a doubled and a trailing separator.
  for (auto action : {WEBKIT_CONTEXT_MENU_ACTION_GO_BACK, WEBKIT_CONTEXT_MENU_ACTION_RELOAD,
                      WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION, WEBKIT_CONTEXT_MENU_ACTION_COPY,
                      WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW, WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION,
                      WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK, WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION,
                      WEBKIT_CONTEXT_MENU_ACTION_PASTE, WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION}) {
    webkit_context_menu_append(menu, action == WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION
                                         ? webkit_context_menu_item_new_separator()
                                         : webkit_context_menu_item_new_from_stock_action(action));
  }
  remove_navigation_items(menu);
  std::vector<WebKitContextMenuAction> left;
  // The menu owns this list, so it is walked but not freed.
  for (GList* l = webkit_context_menu_get_items(menu); l != nullptr; l = l->next) {
    // A separator has no stock action and reads back as NO_ACTION, which lets the expected list
    // name it the same way.
    left.push_back(webkit_context_menu_item_get_stock_action(static_cast<WebKitContextMenuItem*>(l->data)));
  }
  // copy | paste, with one separator between them and none at the ends
  EXPECT_EQ(left, (std::vector{WEBKIT_CONTEXT_MENU_ACTION_COPY, WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION,
                               WEBKIT_CONTEXT_MENU_ACTION_PASTE}));
  g_object_unref(menu);
}

}  // namespace
}  // namespace vandorelle::ui
