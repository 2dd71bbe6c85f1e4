#pragma once
// The account tab of the settings page: name, icon, retention, bubble width,
// folders and the account actions.

#include <cstdint>
#include <optional>
#include <string_view>

#include "app/ui/views/routes.hpp"
#include "app/ui/views/views.hpp"

namespace vandorelle::ui::settings {

namespace actions {
inline constexpr std::string_view kSetIcon = "set-account-icon";         // arg: the icon's lower-case name
inline constexpr std::string_view kSetRetention = "set-retention";       // value: choice index "0".."5"
inline constexpr std::string_view kSlideWidth = "slide-bubble-width";    // value: the slider's number
inline constexpr std::string_view kTypeWidth = "type-bubble-width";      // value: the number box's text
inline constexpr std::string_view kBeginRename = "begin-rename-folder";  // arg: folder name
inline constexpr std::string_view kRenameInput = "rename-folder-input";  // value: the new name
inline constexpr std::string_view kSaveRename = "confirm-rename-folder";
inline constexpr std::string_view kCancelRename = "cancel-rename-folder";
inline constexpr std::string_view kDeleteFolder = "request-delete-folder";  // arg: folder name
inline constexpr std::string_view kConfirmDeleteFolder = "confirm-delete-folder";
inline constexpr std::string_view kCancelDeleteFolder = "cancel-delete-folder";
inline constexpr std::string_view kNewFolderInput = "new-folder-input";  // value: the name typed
inline constexpr std::string_view kCreateFolder = "create-folder";
inline constexpr std::string_view kEditAccount = "edit-account";
inline constexpr std::string_view kRevokeGoogle = "revoke-google-access";
inline constexpr std::string_view kRemoveAccount = "request-remove-account";
inline constexpr std::string_view kConfirmRemove = "confirm-remove-account";
inline constexpr std::string_view kCancelRemove = "cancel-remove-account";
}  // namespace actions

std::vector<Node> AccountSettingsBody(const Vandorelle& state);

// The window of a retention choice ("0" to "5", optional leading "+").
std::optional<core::model::RetentionWindow> retention_choice(std::string_view value);
// The slider's value as it is: an unsigned 8-bit number (optional "+").
std::optional<std::uint8_t> slider_width(std::string_view value);
// The number box's value: an unsigned 16-bit number (optional "+") limited
// to 255, then clamped to 20..100.
std::optional<std::uint8_t> typed_width(std::string_view value);

void add_account_routes(AppRouter& router);

}  // namespace vandorelle::ui::settings
