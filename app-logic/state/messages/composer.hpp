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
// A reply the server took: sent, even when its copy to the Sent folder
// failed, so that nobody sends it twice.
struct Delivered {
  std::optional<std::string> sent_copy_error;  // why the copy is not in Sent
  friend bool operator==(const Delivered&, const Delivered&) = default;
};
struct ReplySent {
  Uuid account_id;
  std::expected<Delivered, std::string> result;
};

}  // namespace vandorelle::app_logic::state::msg
