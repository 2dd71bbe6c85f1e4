#include "app/ui/views/conversation_list.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "app-logic/format/format.hpp"
#include "app-logic/state/bodies.hpp"
#include "app/ui/memo.hpp"
#include "app/ui/views/popup_menu.hpp"
#include "app/ui/views/route_helpers.hpp"

namespace vandorelle::ui::list {
namespace {

using app_logic::state::Vandorelle;
using core::model::Conversation;
namespace format = app_logic::format;

// A message the user sent never makes a conversation bold.
bool is_unread(const Conversation& c) {
  return std::ranges::any_of(c.messages, [](const auto& m) { return !m.seen && !m.from_me; });
}

Node empty_text(const Vandorelle& state) {
  return el("p")
      .style("font-size: 13px; padding: 12px;")
      .text(state.search_results ? "No messages match this search."
                                 : "No conversations in this folder. If you just added this account, it may still "
                                   "be loading.");
}

Node row_view(const Row& r, std::size_t index) {
  const std::string arg = std::to_string(index);
  if (r.rename_text) {
    return el("div").key(arg).cls("conv-row").child(el("input")
                                                        .cls("conv-rename-edit")
                                                        .attr("value", *r.rename_text)
                                                        .focus_on_mount()
                                                        .on_input(actions::kRenameInput)
                                                        .on(EventType::KeyDown, actions::kRenameKey)
                                                        .on(EventType::Blur, actions::kRenameBlur));
  }
  return el("button")
      .key(arg)
      .cls(r.selected ? "conv-row selected" : "conv-row")
      .on_click(actions::kSelectConversation)
      .on(EventType::ContextMenu, actions::kRowMenu)
      .arg(arg)
      .child(el("div")
                 .cls("conv-top")
                 .child(el("span")
                            .cls("conv-label")
                            .style(fmt::format("font-weight: {};", r.label_weight))
                            .text(r.label))
                 .child(el("span").cls("conv-stamp").text(r.stamp)))
      .child(el("div").cls("conv-preview").text(r.preview));
}

// The current time at the local offset, read once per render.
core::DateTime local_now() {
  const core::DateTime now = core::DateTime::now_utc();
  return now.with_offset(format::local_offset());
}

// What a row's time stamp takes of the current time: the local date and offset.
struct Today {
  std::int64_t day = 0;
  std::int32_t offset = 0;
  friend bool operator==(const Today&, const Today&) = default;
};

Today today(const core::DateTime& now) { return {format::local_day(now), now.offset_seconds}; }

// Everything a row is built from. The conversation is named by its place in
// an immutable list, so comparing these is cheap and a new list (any change of
// the state's conversations) rebuilds the row record, whose own memo then
// keeps the row's nodes when the record came out the same.
struct RowSource {
  app_logic::state::ConversationList list;
  std::size_t index = 0;
  bool selected = false;
  std::optional<std::string> rename_text;
  Today today;
  friend bool operator==(const RowSource&, const RowSource&) = default;
};

struct RowRecord {
  Row row;
  std::size_t index = 0;
  friend bool operator==(const RowRecord&, const RowRecord&) = default;
};

std::optional<std::string> rename_text(const Vandorelle& state, const Conversation& c) {
  if (!state.conversation_rename || state.conversation_rename->first != c.identity_key()) return std::nullopt;
  return state.conversation_rename->second;
}

Node memo_row(const Vandorelle& state, const app_logic::state::ConversationList& visible, std::size_t i,
              const core::DateTime& now) {
  const Conversation& c = (*visible)[i];
  RowSource source{visible, i, state.selected_conversation == i, rename_text(state, c), today(now)};
  // Short keys: the table holds two per row, and these stay within a
  // string's inline room.
  return memo("conv:" + std::to_string(i), source, [&] {
    RowRecord record{row(state, c, i, now), i};
    return memo("conv-view:" + std::to_string(i), record, [&] { return row_view(record.row, i); });
  });
}

Node list_view(const Vandorelle& state, const app_logic::state::ConversationList& visible) {
  Node list = el("div").cls("panel conv-list");
  if (visible->empty()) list.append(empty_text(state));
  const core::DateTime now = local_now();
  for (std::size_t i = 0; i < visible->size(); ++i) list.append(memo_row(state, visible, i, now));
  if (const auto& open = menu()) {
    const std::string arg = std::to_string(open->row);
    for (Node& node : popup_menu(open->x, open->y, actions::kCloseMenu,
                                 {{"Mark unread", actions::kMarkUnread, arg}, {"Rename", actions::kBeginRename, arg}})) {
      list.append(std::move(node));
    }
  }
  return list;
}

// Everything the panel is built from, to pass over it whole when nothing changed.
struct ListSource {
  app_logic::state::ConversationList list;
  std::optional<std::size_t> selected;
  std::optional<std::pair<std::string, std::string>> rename;
  std::optional<Menu> menu;
  bool searching = false;
  Today today;
  friend bool operator==(const ListSource&, const ListSource&) = default;
};

}  // namespace

std::optional<Menu>& menu() {
  static std::optional<Menu> open;
  return open;
}

Row row(const Vandorelle& state, const Conversation& c, std::size_t index, const core::DateTime& now) {
  Row r;
  r.label = c.label();
  if (!c.messages.empty()) {
    const auto& newest = c.messages.back();
    r.stamp = format::format_relative(now, newest.date.with_offset(now.offset_seconds));
    r.preview = format::truncate(newest.body_text, app_logic::state::kListPreviewChars);
  }
  r.selected = state.selected_conversation == index;
  r.label_weight = is_unread(c) ? 700 : 400;
  if (state.conversation_rename && state.conversation_rename->first == c.identity_key()) {
    r.rename_text = state.conversation_rename->second;
  }
  return r;
}

Node ConversationList(const Vandorelle& state) {
  const auto visible = state.visible_conversations();
  ListSource source{visible, state.selected_conversation, state.conversation_rename, menu(),
                    state.search_results.has_value(), today(local_now())};
  return memo("conversation-list", source, [&] { return list_view(state, visible); });
}

namespace {

using route::Message;
using route::Result;

// A menu item closes the menu before its message is dispatched.
template <typename M>
route::Handler from_menu() {
  return [inner = route::with_index<M>()](const Event& e) -> Result {
    menu().reset();
    return inner(e);
  };
}

}  // namespace

void add_list_routes(AppRouter& r) {
  r.on(std::string(actions::kSelectConversation), route::with_index<Message::SelectConversation>());
  // The menu lives in the view: opening and closing it only repaints.
  r.on(std::string(actions::kRowMenu), [](const Event& e) -> Result {
    auto index = route::decimal(e.arg);
    if (!index) return std::nullopt;
    menu() = Menu{*index, e.x, e.y};
    return Message(Message::Tick{});
  });
  r.on(std::string(actions::kCloseMenu), [](const Event&) -> Result {
    menu().reset();
    return Message(Message::Tick{});
  });
  r.on(std::string(actions::kMarkUnread), from_menu<Message::MarkConversationUnread>());
  r.on(std::string(actions::kBeginRename), from_menu<Message::BeginRenameConversation>());
  r.on(std::string(actions::kRenameInput),
       [](const Event& e) -> Result { return Message(Message::RenameConversationInput{e.value}); });
  r.on(std::string(actions::kRenameKey), [](const Event& e) -> Result {
    if (e.key == "Enter") return Message(Message::ConfirmRenameConversation{});
    if (e.key == "Escape") return Message(Message::CancelRenameConversation{});
    return std::nullopt;
  });
  r.on(std::string(actions::kRenameBlur), route::always<Message::ConfirmRenameConversation>());
}

}  // namespace vandorelle::ui::list
