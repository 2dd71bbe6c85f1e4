#pragma once
// Messages of refreshes, account loads, read state, the theme, conversation
// titles and links.

#include "app-logic/state/messages/common.hpp"

namespace vandorelle::app_logic::state::msg {

struct RefreshAll {};
struct AccountLoaded {
  Uuid account_id;
  std::expected<std::vector<Conversation>, accounts::LoadError> result;
};
struct CachedAccountLoaded {
  Uuid account_id;
  std::expected<std::vector<Conversation>, std::string> result;
};
struct Pruned {
  std::expected<std::size_t, std::string> result;  // messages freed
};
struct Tick {};
struct ToggleTheme {};
struct OpenLink {
  std::string url;
};
// A link whose text names another host than its target's: asks first.
struct RequestOpenLink {
  std::string url;
};
// The answer to that question; true opens the waiting link.
struct ConfirmOpenLink {
  bool open = false;
};
struct BeginRenameConversation {
  std::size_t row = 0;
};
struct RenameConversationInput {
  std::string text;
};
struct ConfirmRenameConversation {};
struct CancelRenameConversation {};
struct MarkViewed {
  std::string message_id;
};
struct MarkMessageUnread {
  std::string message_id;
};
struct MarkConversationUnread {
  std::size_t row = 0;
};
struct SeenStateSaved {
  Outcome result;
};

}  // namespace vandorelle::app_logic::state::msg
