#pragma once
// Names of the page actions that the frame's controls report; the router
// (routes.hpp) turns each into an application message.

#include <string_view>

namespace vandorelle::ui::actions {

inline constexpr std::string_view kSelectAccount = "select-account";  // arg: account index
inline constexpr std::string_view kShowAddAccount = "show-add-account";
inline constexpr std::string_view kToggleTheme = "toggle-theme";
inline constexpr std::string_view kOpenSettings = "open-settings";
inline constexpr std::string_view kSelectFolder = "select-folder";  // value: folder name
inline constexpr std::string_view kRefreshAll = "refresh-all";
inline constexpr std::string_view kCancelDelete = "cancel-delete-checked";
inline constexpr std::string_view kConfirmDelete = "confirm-delete-checked";
// arg: the waiting message id
inline constexpr std::string_view kDisplayRemoteContent = "display-remote-content";
inline constexpr std::string_view kRefuseRemoteContent = "refuse-remote-content";
inline constexpr std::string_view kConfirmOpenLink = "confirm-open-link";
inline constexpr std::string_view kCancelOpenLink = "cancel-open-link";
inline constexpr std::string_view kDismissReauth = "dismiss-reauth";
inline constexpr std::string_view kConfirmReauth = "confirm-reauth";

}  // namespace vandorelle::ui::actions
