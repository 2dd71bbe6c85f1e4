#pragma once
// The router from page actions to application messages. Each group of views
// adds the routes of its own controls.

#include "app-logic/state/message.hpp"
#include "app/ui/router.hpp"

namespace vandorelle::ui {

using AppRouter = Router<app_logic::state::Message>;

// The frame: sidebar, account toolbar and the three dialogs.
void add_frame_routes(AppRouter& router);

// Every route of the window.
AppRouter app_router();

}  // namespace vandorelle::ui
