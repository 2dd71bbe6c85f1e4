#pragma once
// The reply panel at the bottom of the chat pane: the display record gathered
// from the state and the open conversation on each render, and its view.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app-logic/state/vandorelle.hpp"
#include "app/ui/node.hpp"

namespace vandorelle::ui::chat {

struct Composer {
  std::vector<std::string> to_options;
  std::vector<std::string> cc;
  std::vector<std::string> cc_candidates;
  std::vector<std::string> attachments;  // file names
  std::string text;
  std::optional<std::string> to_selected;
  bool sending = false;
  bool focused = false;
};

Composer composer_data(const app_logic::state::Vandorelle& state, const core::model::Conversation& conversation);

// The name a chip shows for an attachment path: its last component when that
// is a file name in valid UTF-8, else "attachment".
std::string attachment_name(const std::string& path);

Node composer_view(const Composer& composer);

namespace actions {
inline constexpr std::string_view kSwitchReplyTo = "switch-reply-to";    // value: the address
inline constexpr std::string_view kAddReplyCc = "add-reply-cc";          // value: the address
inline constexpr std::string_view kRemoveReplyCc = "remove-reply-cc";    // arg: index
inline constexpr std::string_view kRemoveAttachment = "remove-attachment";  // arg: index
inline constexpr std::string_view kComposerInput = "composer-input";     // value: the whole text
inline constexpr std::string_view kPickAttachments = "pick-attachments";
inline constexpr std::string_view kSendReply = "send-reply";
}  // namespace actions

}  // namespace vandorelle::ui::chat
