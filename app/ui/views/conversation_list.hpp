#pragma once
// The column of conversations of the selected account and folder: who, how
// long ago, a preview, unread in bold; a right-click menu with "Mark unread"
// and "Rename", the latter turning the row into an inline field.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app-logic/state/vandorelle.hpp"
#include "app/ui/node.hpp"
#include "app/ui/views/routes.hpp"
#include "core/datetime.hpp"

namespace vandorelle::ui::list {

struct Row {
  std::string label;
  std::string stamp;    // relative time of the newest message
  std::string preview;  // its body on one line, cut to 48 characters
  std::optional<std::string> rename_text;
  std::uint16_t label_weight = 400;
  bool selected = false;
  friend bool operator==(const Row&, const Row&) = default;
};

// The list's own state: the row whose menu is open and where.
struct Menu {
  std::size_t row = 0;
  double x = 0;
  double y = 0;
  friend bool operator==(const Menu&, const Menu&) = default;
};
// The window's one list menu; main thread only.
std::optional<Menu>& menu();

// `now` is the current time at the local offset, taken once per render.
Row row(const app_logic::state::Vandorelle& state, const core::model::Conversation& conversation, std::size_t index,
        const core::DateTime& now);

Node ConversationList(const app_logic::state::Vandorelle& state);

void add_list_routes(AppRouter& router);

namespace actions {
inline constexpr std::string_view kSelectConversation = "select-conversation";  // arg: row
inline constexpr std::string_view kRowMenu = "conversation-menu";               // arg: row
inline constexpr std::string_view kCloseMenu = "conversation-menu-close";
inline constexpr std::string_view kMarkUnread = "mark-conversation-unread";  // arg: row
inline constexpr std::string_view kBeginRename = "begin-rename-conversation";  // arg: row
inline constexpr std::string_view kRenameInput = "rename-conversation-input";  // value: the whole text
inline constexpr std::string_view kRenameKey = "rename-conversation-key";      // key: the key's name
inline constexpr std::string_view kRenameBlur = "rename-conversation-blur";
}  // namespace actions

}  // namespace vandorelle::ui::list
