#pragma once
// One mail message of the open conversation as a speech bubble: the display
// record built from the state on each render of the chat pane, and its view.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app-logic/body/segments.hpp"
#include "app-logic/state/vandorelle.hpp"
#include "app/ui/node.hpp"

namespace vandorelle::ui::chat {

using app_logic::state::Vandorelle;

struct Bubble {
  std::string id;
  std::optional<core::model::StoredRow> row;  // the message's cache row
  std::string subject;
  app_logic::state::SegmentList segments;  // the whole body
  std::vector<std::string> attachments;            // "📎 name (size)"
  std::string time_text;
  std::string background;  // "#rrggbb"
  std::string folder;
  std::optional<std::pair<std::string, std::string>> sender;  // (address, colour); none for own messages
  // (the Cc line, the text of its expand/collapse link); none without Cc.
  std::optional<std::pair<std::string, std::optional<std::string>>> recipients;
  std::string foreground;
  bool from_me = false;
  bool is_long = false;  // more than 750 characters of body
  bool expanded = false;
  bool checked = false;
  bool selecting = false;
  bool has_html = false;
  bool unread = false;
  std::uint8_t width_pct = 85;
};

// The body of a message whose body could not be fetched.
inline constexpr std::string_view kNotFetched = "This message could not be fetched from the server.";

// Bodies longer than this are folded behind "Show more".
inline constexpr std::size_t kFoldChars = 750;

// The channels of "#rrggbb"; a pair that is not hexadecimal reads as 58.
std::array<float, 3> channels(std::string_view colour);

// The colour that marks this sender in a conversation of several people.
std::string_view sender_colour(std::string_view address);

Bubble bubble(const Vandorelle& state, const app_logic::state::MailMessage& message, bool multi_party);

// "1023 B", "1.5 KB", "1.0 MB", up to GB.
std::string size_text(std::uint64_t bytes);

Node bubble_view(const Bubble& bubble);

// The argument of an attachment's buttons: "<attachment index>:<UID>:<byte
// length of the folder>:<folder><message id>", the row's UID 0 and folder
// empty for a message without one. The row tells apart messages whose id
// was computed from identical headers; the length keeps any folder name
// apart from the id.
std::string attachment_arg(std::size_t index, const Bubble& bubble);

// Page actions of a bubble; the argument is the message id unless noted.
namespace actions {
inline constexpr std::string_view kToggleChecked = "toggle-checked";
inline constexpr std::string_view kToggleRecipients = "toggle-recipients";
inline constexpr std::string_view kToggleExpanded = "toggle-expanded";
inline constexpr std::string_view kOpenLink = "open-link";  // arg: the link target
// A link whose text names another host than its target's; arg: the target.
inline constexpr std::string_view kRequestOpenLink = "request-open-link";
// arg: attachment_arg()
inline constexpr std::string_view kOpenAttachment = "open-attachment";
inline constexpr std::string_view kSaveAttachment = "save-attachment";
inline constexpr std::string_view kRequestRemoteContent = "request-remote-content";
inline constexpr std::string_view kBubbleMenu = "bubble-menu";
}  // namespace actions

}  // namespace vandorelle::ui::chat
