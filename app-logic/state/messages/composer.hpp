#pragma once
// Messages of the reply composer.

#include "app-logic/state/messages/common.hpp"

namespace vandorelle::app_logic::state::msg {

struct ComposerInput {
  std::string text;
};
struct ComposerFocused {
  bool focused = false;
};
struct PickAttachments {};
struct AttachmentsPicked {
  std::vector<std::string> paths;
};
struct RemoveAttachment {
  std::size_t index = 0;
};
struct SwitchReplyTo {
  EmailAddress address;
};
struct RemoveReplyCc {
  std::size_t index = 0;
};
struct AddReplyCc {
  EmailAddress address;
};
struct SendReply {};
struct ReplySent {
  Uuid account_id;
  // Sent: an optional note on a copy to the Sent folder that failed.
  std::expected<std::optional<std::string>, std::string> result;
};

}  // namespace vandorelle::app_logic::state::msg
