#pragma once
// The right-hand pane of the account view: the open conversation as a chat
// thread with its toolbar, selection controls, older-message loading, the
// unread divider, the bubble menu and the composer; a placeholder when no
// conversation is open.

#include <optional>
#include <string>
#include <string_view>

#include "app-logic/state/vandorelle.hpp"
#include "app/ui/node.hpp"
#include "app/ui/views/routes.hpp"

namespace vandorelle::ui::chat {

// The pane's own state: the bubble whose menu is open and where. Nothing
// else in the program sees it.
struct MenuTarget {
  std::string message_id;
  double x = 0;
  double y = 0;
};
// The window's one menu target; main thread only.
std::optional<MenuTarget>& menu_target();

Node ChatPane(const app_logic::state::Vandorelle& state);

// Routes of the pane, its bubbles, its composer and its page scripts.
void add_chat_routes(AppRouter& router);

namespace actions {
inline constexpr std::string_view kCloseConversation = "close-conversation";
inline constexpr std::string_view kToggleBatchMode = "toggle-batch-mode";
inline constexpr std::string_view kSetAllChecked = "set-all-checked";  // value: "true" or "false"
inline constexpr std::string_view kTrashChecked = "trash-checked";
inline constexpr std::string_view kRestoreChecked = "restore-checked";
inline constexpr std::string_view kRequestDeleteChecked = "request-delete-checked";
inline constexpr std::string_view kMoveCheckedTo = "move-checked-to";  // value: the folder
inline constexpr std::string_view kCloseMenu = "chat-menu-close";
inline constexpr std::string_view kMarkMessageUnread = "mark-message-unread";  // arg: message id
// Reports of the page scripts (value: "true", the message id, "true"/"false").
inline constexpr std::string_view kOlderSentinel = "chat-older-sentinel";
inline constexpr std::string_view kUnreadSeen = "chat-unread-seen";
inline constexpr std::string_view kComposerFocus = "composer-focus";
}  // namespace actions

}  // namespace vandorelle::ui::chat
