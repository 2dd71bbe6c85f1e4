#pragma once
// Messages of message bodies, back-fill, pruning and the selection mode.

#include "app-logic/state/messages/common.hpp"

namespace vandorelle::app_logic::state::msg {

struct LoadOlderMessages {};
// The messages a fetch asked for, each with its body where one was read from
// the store or fetched; one still deferred could not be had. `error` says
// why, when something failed.
struct BodiesFetched {
  Uuid account_id;
  std::vector<MailMessage> messages;
  std::optional<std::string> error = std::nullopt;
};
struct BackfillFetched {
  Uuid account_id;
  std::expected<std::pair<std::vector<MailMessage>, bool>, std::string> result;  // (messages, more)
};
struct MoveCheckedTo {
  std::string folder;
};
struct ToggleBatchMode {};
struct ToggleChecked {
  std::string message_id;
};
struct SetAllChecked {
  bool checked = false;
};
struct TrashChecked {};
struct RestoreChecked {};
struct RequestDeleteChecked {};
struct CancelDeleteChecked {};
struct ConfirmDeleteChecked {};
struct BatchFinished {
  std::string status;
  Uuid account_id;
};

}  // namespace vandorelle::app_logic::state::msg
