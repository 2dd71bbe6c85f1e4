#pragma once
// The settings page's own page actions: its tabs and "Close".

#include <string_view>

#include "app/ui/views/routes.hpp"

namespace vandorelle::ui::settings {

namespace actions {
inline constexpr std::string_view kAppTab = "settings-app-tab";
inline constexpr std::string_view kAccountTab = "settings-account-tab";
inline constexpr std::string_view kClose = "close-settings";
}  // namespace actions

// Every route of the settings page, both tabs included.
void add_routes(AppRouter& router);

}  // namespace vandorelle::ui::settings
