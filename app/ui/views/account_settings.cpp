/*
 * Builds the settings of the selected account and turns their events back into messages. The
 * controls encode a choice as text (an icon name, a list index, a number or a folder name), and
 * the parsers here decode it, so the two sides must agree. Input that does not parse gives nullopt
 * and therefore no message. Renaming a folder, deleting one and removing the account take several
 * steps; the step reached is kept in the state, and each render picks the buttons that fit it.
 */
#include "app/ui/views/account_settings.hpp"

#include <algorithm>
#include <array>
#include <charconv>

#include "app/ui/views/route_kinds.hpp"
#include "core/text.hpp"

namespace vandorelle::ui::settings {
namespace {

using app_logic::state::Message;
using core::model::Icon;
using core::model::RetentionWindow;
using Result = std::optional<Message>;

// Read in both directions: icon_picker sends the name as the event argument, and icon_message
// looks the icon up by it. The names must therefore be unique.
constexpr std::array<std::pair<Icon, std::string_view>, 10> kIcons = {{{Icon::Fox, "fox"},
                                                                       {Icon::Cat, "cat"},
                                                                       {Icon::Owl, "owl"},
                                                                       {Icon::Panda, "panda"},
                                                                       {Icon::Penguin, "penguin"},
                                                                       {Icon::Koala, "koala"},
                                                                       {Icon::Tiger, "tiger"},
                                                                       {Icon::Rabbit, "rabbit"},
                                                                       {Icon::Frog, "frog"},
                                                                       {Icon::Bear, "bear"}}};

// Matched by position with core::model::kRetentionWindows. retention_select indexes this array up
// to that one's size, so both need the same order, and there must be a label for every window.
constexpr std::array<std::string_view, 6> kRetentionLabels = {"7 days",   "30 days",  "90 days",
                                                              "180 days", "365 days", "All time"};

// An unsigned decimal number that fits T, with at most one leading "+".
template <typename T>
std::optional<T> parse_unsigned(std::string_view text) {
  // from_chars accepts no plus sign, so one is removed here; a second one, as in "++5", makes the
  // parse fail.
  if (text.starts_with('+')) text.remove_prefix(1);
  T value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end check refuses trailing characters such as "12a", and the error check refuses numbers
  // too large for T, such as "300" for eight bits. An empty text or a lone "+" fails as well, and
  // so does "-1", because from_chars takes no minus for unsigned types.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

Node icon_picker(const core::model::Account& account) {
  Node picker = el("div").style("display: flex; gap: 8px; flex-wrap: wrap;");
  for (const auto& [icon, name] : kIcons) {
    // The key gives each button a stable identity for the diff. The current icon is marked by the
    // "primary" class.
    picker.append(el("button")
                      .key(name)
                      .cls(icon == account.icon ? "primary" : "")
                      .style("width: 44px; height: 44px; font-size: 20px;")
                      .on_click(actions::kSetIcon)
                      .arg(name)
                      .text(icon_letter(icon)));
  }
  return picker;
}

Node retention_select(RetentionWindow current) {
  Node select = el("select").on_change(actions::kSetRetention);
  for (std::size_t i = 0; i < core::model::kRetentionWindows.size(); ++i) {
    select.append(el("option")
                      .attr("value", std::to_string(i))
                      .flag("selected", core::model::kRetentionWindows[i] == current)
                      .text(kRetentionLabels[i]));
  }
  return select;
}

// Both inputs show the same stored percentage, so changing one moves the other at the next render.
Node width_controls(std::uint8_t percent) {
  const std::string value = std::to_string(percent);
  auto input = [&](std::string_view type) {
    return el("input").attr("type", type).attr("min", "20").attr("max", "100").attr("value", value);
  };
  return el("div")
      .style("display: flex; gap: 10px; align-items: center;")
      .child(input("range").style("flex: 1;").on_input(actions::kSlideWidth))
      .child(input("number").style("width: 64px;").on_change(actions::kTypeWidth))
      .child(el("span").style("font-size: 13px;").text("%"));
}

// Draws one incoming and one outgoing bar at the chosen width, so a change is visible before any
// chat is opened.
Node width_preview(std::uint8_t percent) {
  const std::string width = "width: " + std::to_string(percent) + "%;";
  return el("div")
      .cls("bubble-preview")
      .child(el("div").key("0").cls("bubble-preview-bar incoming").style(width))
      .child(el("div").key("1").cls("bubble-preview-bar outgoing").style(width));
}

// "Chats" is matched exactly, while the inbox is matched in any letter case. Folders refused here
// get neither Rename nor Delete in folder_row.
bool editable_folder(std::string_view name) { return name != "Chats" && core::text::ascii_lower(name) != "inbox"; }

Node button(std::string_view label, std::string_view action, std::string_view cls = {}) {
  Node b = el("button").on_click(action);
  if (!cls.empty()) b = std::move(b).cls(cls);
  return std::move(b).text(label);
}

// A row has three forms: being renamed, awaiting confirmation of a delete, or plain. The rename
// form is tested first and wins if both are pending for the same folder.
Node folder_row(const Vandorelle& state, const std::string& name, std::size_t count) {
  Node row = el("div").key(name).style("display: flex; align-items: center; gap: 8px;");
  if (state.folder_rename && state.folder_rename->first == name) {
    row.append(el("input").attr("value", state.folder_rename->second).on_input(actions::kRenameInput));
    // Save and Cancel carry no folder name, because state.folder_rename holds both the old name
    // and the text typed so far.
    row.append(button("Save", actions::kSaveRename));
    row.append(button("Cancel", actions::kCancelRename));
    return row;
  }
  row.append(el("span").style("flex: 1;").text(name + " — " + std::to_string(count)));
  if (!editable_folder(name)) return row;
  if (state.pending_folder_delete == name) {
    row.append(button("Confirm delete", actions::kConfirmDeleteFolder, "danger"));
    row.append(button("Cancel", actions::kCancelDeleteFolder));
  } else {
    // These buttons start a step, so they send the folder name as the argument; it is what the
    // pending state is later compared with.
    row.append(el("button").on_click(actions::kBeginRename).arg(name).text("Rename"));
    row.append(el("button").cls("danger").on_click(actions::kDeleteFolder).arg(name).text("Delete"));
  }
  return row;
}

// The heading and the new-folder row appear even when there are no folders, so the first one can
// be created here.
void append_folders(const Vandorelle& state, std::vector<Node>& body) {
  body.push_back(el("h3").text("Folders"));
  const auto summary = state.folder_summary();
  if (summary.empty()) {
    body.push_back(el("p").style("font-size: 13px;").text("No folders synced yet."));
  } else {
    Node rows = el("div").style("display: flex; flex-direction: column; gap: 6px; font-size: 13px;");
    for (const auto& [name, count] : summary) rows.append(folder_row(state, name, count));
    body.push_back(std::move(rows));
  }
  body.push_back(el("div")
                     .style("display: flex; gap: 8px; align-items: center;")
                     .child(el("input")
                                .style("flex: 1;")
                                .attr("placeholder", "New folder (use / to nest)")
                                .attr("value", state.new_folder_name)
                                .on_input(actions::kNewFolderInput))
                     .child(button("New folder", actions::kCreateFolder)));
}

Node account_actions(const Vandorelle& state, const core::model::Account& account) {
  Node row = el("div").style("display: flex; gap: 8px;").child(button("Edit account", actions::kEditAccount));
  if (account.auth.is_oauth2()) row.append(button("Revoke Google access", actions::kRevokeGoogle, "danger"));
  // The pending removal is compared with the selection, so a confirmation requested for one
  // account is not offered on another.
  if (state.pending_removal == state.selected_account) {
    row.append(button("Confirm delete", actions::kConfirmRemove, "danger"));
    row.append(button("Cancel", actions::kCancelRemove));
  } else {
    row.append(button("Remove account", actions::kRemoveAccount, "danger"));
  }
  return row;
}

// An argument that names no icon in the table yields no message.
Result icon_message(std::string_view name) {
  const auto found = std::find_if(kIcons.begin(), kIcons.end(), [&](const auto& icon) { return icon.second == name; });
  if (found == kIcons.end()) return std::nullopt;
  return Message(Message::SetAccountIcon{found->first});
}

// Common last step of the slider and the number box, which differ only in how they parse.
Result width_message(std::optional<std::uint8_t> percent) {
  if (!percent) return std::nullopt;
  return Message(Message::SetBubbleWidth{*percent});
}

}  // namespace

std::optional<RetentionWindow> retention_choice(std::string_view value) {
  const auto index = parse_unsigned<std::uint64_t>(value);
  // The bounds check must precede the indexing, since the value comes from the page. "0" gives the
  // first window, and an index equal to the list size is refused.
  if (!index || *index >= core::model::kRetentionWindows.size()) return std::nullopt;
  return core::model::kRetentionWindows[*index];
}

// Takes the number as sent, without clamping; "256" yields nothing because it does not fit eight
// bits.
std::optional<std::uint8_t> slider_width(std::string_view value) { return parse_unsigned<std::uint8_t>(value); }

// Parses into 16 bits so that numbers somewhat too large are clamped instead of refused: "300" is
// cut to 255 and then to 100, and "5" is raised to 20. "70000" does not fit and yields nothing.
std::optional<std::uint8_t> typed_width(std::string_view value) {
  const auto number = parse_unsigned<std::uint16_t>(value);
  if (!number) return std::nullopt;
  return static_cast<std::uint8_t>(std::clamp<std::uint16_t>(std::min<std::uint16_t>(*number, 255), 20, 100));
}

// Returns a flat list of siblings without a wrapper element. With no account selected it holds a
// single message, and the sections that need the account are skipped.
std::vector<Node> AccountSettingsBody(const Vandorelle& state) {
  const core::model::Account* account = state.selected_account_ref();
  std::vector<Node> body;
  if (account == nullptr) {
    body.push_back(el("p").text("No account selected."));
    return body;
  }
  body.push_back(el("p").text(account->display_name));
  body.push_back(el("h3").text("Icon"));
  body.push_back(icon_picker(*account));
  body.push_back(el("h3").text("Message retention"));
  body.push_back(el("p").style("font-size: 13px;").text(
      "Keep full message bodies and attachments for mail newer than this. Older mail is trimmed to headers to save "
      "space and re-downloaded when opened."));
  body.push_back(retention_select(account->retention));
  body.push_back(el("h3").text("Chat bubble width"));
  body.push_back(width_controls(account->bubble_width_pct));
  body.push_back(width_preview(account->bubble_width_pct));
  append_folders(state, body);
  body.push_back(account_actions(state, *account));
  return body;
}

void add_account_routes(AppRouter& router) {
  router.on(std::string(actions::kSetIcon), [](const Event& e) { return icon_message(e.arg); });
  // The return type is spelled out because the two returns, nullopt and Message, have different
  // types and could not be deduced.
  router.on(std::string(actions::kSetRetention), [](const Event& e) -> Result {
    auto window = retention_choice(e.value);
    if (!window) return std::nullopt;
    return Message(Message::SetRetention{*window});
  });
  router.on(std::string(actions::kSlideWidth), [](const Event& e) { return width_message(slider_width(e.value)); });
  router.on(std::string(actions::kTypeWidth), [](const Event& e) { return width_message(typed_width(e.value)); });
  // The kind of route follows the control: buttons that set an argument use with_arg, text inputs
  // use with_value, and buttons that send no data use fixed.
  routes::with_arg<Message::BeginRenameFolder>(router, actions::kBeginRename);
  routes::with_value<Message::RenameFolderInput>(router, actions::kRenameInput);
  routes::fixed<Message::ConfirmRenameFolder>(router, actions::kSaveRename);
  routes::fixed<Message::CancelRenameFolder>(router, actions::kCancelRename);
  routes::with_arg<Message::RequestDeleteFolder>(router, actions::kDeleteFolder);
  routes::fixed<Message::ConfirmDeleteFolder>(router, actions::kConfirmDeleteFolder);
  routes::fixed<Message::CancelDeleteFolder>(router, actions::kCancelDeleteFolder);
  routes::with_value<Message::NewFolderNameInput>(router, actions::kNewFolderInput);
  routes::fixed<Message::CreateFolder>(router, actions::kCreateFolder);
  routes::fixed<Message::EditAccount>(router, actions::kEditAccount);
  routes::fixed<Message::RevokeGoogleAccess>(router, actions::kRevokeGoogle);
  routes::fixed<Message::RequestRemoveAccount>(router, actions::kRemoveAccount);
  routes::fixed<Message::ConfirmRemoveAccount>(router, actions::kConfirmRemove);
  routes::fixed<Message::CancelRemoveAccount>(router, actions::kCancelRemove);
}

}  // namespace vandorelle::ui::settings
