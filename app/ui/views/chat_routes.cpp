// Page actions of the chat pane, its bubbles, its composer and its page
// scripts, turned into application messages. Anything malformed yields none.

#include <cstdint>
#include <utility>

#include "app/ui/views/bubble.hpp"
#include "app/ui/views/chat_pane.hpp"
#include "app/ui/views/composer.hpp"
#include "app/ui/views/route_helpers.hpp"

namespace vandorelle::ui::chat {
namespace {

using route::always;
using route::decimal;
using route::Handler;
using route::Message;
using route::Result;
using route::with_arg;
using route::with_index;

// The decimal number before the next colon of `rest`, which then starts
// after that colon.
std::optional<std::size_t> number_field(std::string_view& rest) {
  // When no colon is left, rest stays as it was, so any later field fails too. Otherwise rest
  // moves past the colon even if the digits before it were refused, which means a caller must test
  // each result before using what remains.
  const auto colon = rest.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  auto value = decimal(rest.substr(0, colon));
  rest.remove_prefix(colon + 1);
  return value;
}

// The argument of an attachment button (attachment_arg).
template <typename M>
Handler attachment() {
  // The argument reads index:uid:folder_size: followed by the folder and the message id with
  // nothing between them. From "2:57:5:INBOXabc" come index 2, uid 57, folder "INBOX" and id
  // "abc". Giving the folder's length instead of a separator lets its name hold colons.
  return [](const Event& e) -> Result {
    std::string_view rest = e.arg;
    const auto index = number_field(rest);
    const auto uid = number_field(rest);
    const auto folder_size = number_field(rest);
    // The fields are tested before they are dereferenced. A uid above 32 bits is refused, since
    // the cast below would wrap 4294967296 to 0. A folder as long as the remaining text would
    // leave no message id, so equality is refused as well.
    if (!index || !uid || !folder_size || *uid > UINT32_MAX || *folder_size >= rest.size()) return std::nullopt;
    M message{std::string(rest.substr(*folder_size)), *index, std::nullopt};
    // A uid of 0 means the attachment has no stored row, and row then stays empty.
    if (*uid != 0) message.row = core::model::StoredRow{rest.substr(0, *folder_size), static_cast<std::uint32_t>(*uid)};
    return Message(std::move(message));
  };
}

// Empty for anything but the two exact words, so that a caller can tell a malformed value from a
// real "false".
std::optional<bool> boolean(std::string_view value) {
  if (value == "true") return true;
  if (value == "false") return false;
  return std::nullopt;
}

// Page scripts report with their own event type; nothing else may pose as them.
bool is_report(const Event& e) { return e.type == "report"; }

void add_pane_routes(AppRouter& r) {
  r.on(std::string(actions::kCloseConversation), always<Message::CloseConversation>());
  r.on(std::string(actions::kToggleBatchMode), always<Message::ToggleBatchMode>());
  r.on(std::string(actions::kSetAllChecked),
       [](const Event& e) -> Result { return Message(Message::SetAllChecked{e.value == "true"}); });
  r.on(std::string(actions::kTrashChecked), always<Message::TrashChecked>());
  r.on(std::string(actions::kRestoreChecked), always<Message::RestoreChecked>());
  r.on(std::string(actions::kRequestDeleteChecked), always<Message::RequestDeleteChecked>());
  r.on(std::string(actions::kMoveCheckedTo), [](const Event& e) -> Result {
    // An empty value names no folder, so nothing is moved.
    if (e.value.empty()) return std::nullopt;
    return Message(Message::MoveCheckedTo{e.value});
  });
  // The menu lives in the view: opening and closing it only repaints.
  r.on(std::string(actions::kBubbleMenu), [](const Event& e) -> Result {
    if (e.arg.empty()) return std::nullopt;
    // The target is set before the message is returned, so the repaint that Tick causes already
    // finds it. Opening a menu on another bubble overwrites the earlier target, as there is one
    // slot for the window.
    menu_target() = MenuTarget{e.arg, e.x, e.y};
    return Message(Message::Tick{});
  });
  r.on(std::string(actions::kCloseMenu), [](const Event&) -> Result {
    menu_target().reset();
    return Message(Message::Tick{});
  });
  r.on(std::string(actions::kMarkMessageUnread), [](const Event&) -> Result {
    // Taking the target also closes the menu in the same step. The message id comes from that
    // stored target, so with no menu open there is nothing to mark and no message results.
    auto target = std::exchange(menu_target(), std::nullopt);
    if (!target) return std::nullopt;
    return Message(Message::MarkMessageUnread{std::move(target->message_id)});
  });
}

void add_script_routes(AppRouter& r) {
  r.on(std::string(actions::kOlderSentinel), [](const Event& e) -> Result {
    // A report of "false" is dropped: older messages are asked for when the value is "true" and
    // not otherwise.
    if (!is_report(e) || e.value != "true") return std::nullopt;
    return Message(Message::LoadOlderMessages{});
  });
  r.on(std::string(actions::kUnreadSeen), [](const Event& e) -> Result {
    if (!is_report(e) || e.value.empty()) return std::nullopt;
    return Message(Message::MarkViewed{e.value});
  });
  r.on(std::string(actions::kComposerFocus), [](const Event& e) -> Result {
    // Both values are passed on, unlike the sentinel's, because losing the focus matters too: the
    // composer hides its recipients row when it has neither focus nor text.
    auto focused = boolean(e.value);
    if (!is_report(e) || !focused) return std::nullopt;
    return Message(Message::ComposerFocused{*focused});
  });
}

void add_bubble_routes(AppRouter& r) {
  r.on(std::string(actions::kToggleChecked), with_arg<Message::ToggleChecked>());
  r.on(std::string(actions::kToggleRecipients), with_arg<Message::ToggleRecipients>());
  r.on(std::string(actions::kToggleExpanded), with_arg<Message::ToggleExpanded>());
  r.on(std::string(actions::kOpenLink), with_arg<Message::OpenLink>());
  r.on(std::string(actions::kRequestOpenLink), with_arg<Message::RequestOpenLink>());
  // Opening and saving share one parser and differ in the message built. Each message type must
  // take the message id, the index and the optional row in that order.
  r.on(std::string(actions::kOpenAttachment), attachment<Message::OpenAttachment>());
  r.on(std::string(actions::kSaveAttachment), attachment<Message::SaveAttachment>());
  r.on(std::string(actions::kRequestRemoteContent), with_arg<Message::RequestRemoteContent>());
}

void add_composer_routes(AppRouter& r) {
  r.on(std::string(actions::kSwitchReplyTo), [](const Event& e) -> Result {
    return Message(Message::SwitchReplyTo{core::model::EmailAddress{e.value, std::nullopt}});
  });
  r.on(std::string(actions::kAddReplyCc), [](const Event& e) -> Result {
    // The Cc picker's placeholder option has an empty value, which is not a choice of address.
    if (e.value.empty()) return std::nullopt;
    return Message(Message::AddReplyCc{core::model::EmailAddress{e.value, std::nullopt}});
  });
  // The index is a position in the Cc or attachment list as last rendered, the number the composer
  // puts on each chip.
  r.on(std::string(actions::kRemoveReplyCc), with_index<Message::RemoveReplyCc>());
  r.on(std::string(actions::kRemoveAttachment), with_index<Message::RemoveAttachment>());
  // Empty text is passed on as well, so that clearing the field also clears the draft in the
  // state.
  r.on(std::string(actions::kComposerInput),
       [](const Event& e) -> Result { return Message(Message::ComposerInput{e.value}); });
  r.on(std::string(actions::kPickAttachments), always<Message::PickAttachments>());
  r.on(std::string(actions::kSendReply), always<Message::SendReply>());
}

}  // namespace

// The four groups are local to this file, so this is the way to install them. They share the
// router, and their action names are the constants the views put on their nodes.
void add_chat_routes(AppRouter& router) {
  add_pane_routes(router);
  add_script_routes(router);
  add_bubble_routes(router);
  add_composer_routes(router);
}

}  // namespace vandorelle::ui::chat
