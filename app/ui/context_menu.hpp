#pragma once
// The web view's own context menu keeps editing items (copy, paste, ...) but
// none that navigates, opens a window or downloads.

typedef struct _WebKitContextMenu WebKitContextMenu;

namespace vandorelle::ui {

void remove_navigation_items(WebKitContextMenu* menu);

}  // namespace vandorelle::ui
