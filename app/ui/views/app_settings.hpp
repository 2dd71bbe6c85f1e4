#pragma once
// The application tab of the settings page: software update and diagnostics.

#include <string_view>

#include "app/ui/views/routes.hpp"
#include "app/ui/views/views.hpp"

namespace vandorelle::ui::app_settings {

namespace actions {
inline constexpr std::string_view kCheckNow = "check-for-update";
inline constexpr std::string_view kAutoCheck = "set-auto-update-check";  // value: "true" or "false"
inline constexpr std::string_view kExportLogs = "export-logs";
}  // namespace actions

// The five nodes of the tab, in order.
std::vector<Node> AppSettingsBody(const Vandorelle& state);

void add_routes(AppRouter& router);

}  // namespace vandorelle::ui::app_settings
