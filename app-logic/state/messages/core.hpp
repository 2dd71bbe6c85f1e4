#pragma once
// Messages of refreshes, account loads, read state, the theme, conversation
// titles and links.

#include "app-logic/state/messages/common.hpp"

namespace vandorelle::app_logic::state::msg {

struct RefreshAll {};
// A load's conversations per folder and, when the load made it too, the
// unified grouping of the same messages (made on the worker, so that the UI
// thread need not).
struct AccountLoaded {
  Uuid account_id;
  std::expected<std::vector<Conversation>, accounts::LoadError> result;
  std::optional<std::vector<Conversation>> unified = std::nullopt;
  std::vector<std::string> unified_all_mail{};  // the all-mail folders `unified` was grouped with
  std::optional<std::uint64_t> cache_version = std::nullopt;  // the lists were read at; none: untold
  // The cache still holds what the lists the load was told of were read
  // from: `result` is empty and the state keeps its lists.
  bool unchanged = false;
};
struct CachedAccountLoaded {
  Uuid account_id;
  std::expected<std::vector<Conversation>, std::string> result;
  std::optional<std::vector<Conversation>> unified = std::nullopt;
  std::vector<std::string> unified_all_mail{};  // the all-mail folders `unified` was grouped with
  std::optional<std::uint64_t> cache_version = std::nullopt;  // the lists were read at; none: untold
};
// The unified list an `Effect::GroupUnified` made, by that effect's number;
// none when the grouping failed.
struct UnifiedGrouped {
  Uuid account_id;
  std::uint64_t number = 0;
  std::optional<std::vector<Conversation>> unified = std::nullopt;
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
