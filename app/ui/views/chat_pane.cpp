/*
 * Draws the open conversation: toolbar, message thread, composer and, while one is open, the popup
 * menu of a bubble. ChatPane checks the selection against the visible list, then passes that same
 * list and index down as an Open. The thread is filled newest first and the area for older
 * messages comes last, so page order runs from the bottom of the screen to the top. Bubbles go
 * through memo, keyed by their place and compared by BubbleSource. The menu's target is held in a
 * static here and not in the application state.
 */
#include "app/ui/views/chat_pane.hpp"

#include <algorithm>

#include "app/ui/memo.hpp"
#include "app/ui/views/bubble.hpp"
#include "app/ui/views/composer.hpp"
#include "app/ui/views/popup_menu.hpp"

namespace vandorelle::ui::chat {
namespace {

using app_logic::state::Vandorelle;
using core::model::Conversation;

// The open conversation: its list and its place in it.
struct Open {
  app_logic::state::ConversationList list;
  std::size_t index = 0;
  // Does no range check; ChatPane has compared the index with this same list before it builds an
  // Open.
  const Conversation& conversation() const { return (*list)[index]; }
};

Node placeholder() {
  return el("div")
      .cls("chat-pane")
      .style("align-items: center; justify-content: center;")
      .text("Select a conversation");
}

// One trashed message is enough, and the toolbar then offers restoring and permanent deletion for
// the whole selection.
bool in_trash(const Conversation& c) {
  return std::ranges::any_of(c.messages, [](const auto& m) { return m.is_trashed; });
}

// all_of is true for an empty range, so without the first test an empty conversation would show
// "All" as ticked.
bool all_checked(const Vandorelle& state, const Conversation& c) {
  return !c.messages.empty() &&
         std::ranges::all_of(c.messages, [&](const auto& m) { return state.checked.contains(m.id); });
}

Node action_button(std::string_view label, std::string_view action, bool disabled, std::string_view cls = {}) {
  Node button = el("button");
  if (!cls.empty()) button = std::move(button).cls(cls);
  return std::move(button).flag("disabled", disabled).on_click(action).text(label);
}

// The select is drawn with the value "", which belongs to the hidden, disabled "Move to…" entry,
// so picking a folder is a change from it and fires the action. The conversation's own folder is
// left out as a destination.
Node move_selector(const Vandorelle& state, const Conversation& c, bool none_checked) {
  Node select = el("select").attr("value", "").flag("disabled", none_checked).on_change(actions::kMoveCheckedTo);
  select.append(el("option").attr("value", "").flag("selected").flag("disabled").flag("hidden").text("Move to…"));
  for (const std::string& folder : state.move_destinations()) {
    if (folder != c.scope) select.append(el("option").attr("value", folder).text(folder));
  }
  return select;
}

void append_selection_controls(Node& toolbar, const Vandorelle& state, const Conversation& c) {
  if (!state.batch_mode) {
    toolbar.append(el("button").on_click(actions::kToggleBatchMode).text("Select messages"));
    return;
  }
  const bool none = state.checked.empty();
  toolbar.append(el("label")
                     .style("display: flex; align-items: center; gap: 4px; font-size: 13px;")
                     .child(el("input")
                                .attr("type", "checkbox")
                                .flag("checked", all_checked(state, c))
                                .on_change(actions::kSetAllChecked))
                     .text("All"));
  if (in_trash(c)) {
    toolbar.append(action_button("Restore", actions::kRestoreChecked, none));
    toolbar.append(action_button("Delete permanently", actions::kRequestDeleteChecked, none, "danger"));
  } else {
    toolbar.append(action_button("Move to Trash", actions::kTrashChecked, none, "danger"));
  }
  toolbar.append(move_selector(state, c, none));
  toolbar.append(el("button").on_click(actions::kToggleBatchMode).text("Done"));
}

Node toolbar(const Vandorelle& state, const Conversation& c) {
  Node bar = el("div")
                 .cls("toolbar panel")
                 .child(el("button")
                            .cls("mobile-back")
                            .attr("title", "Back to conversations")
                            .on_click(actions::kCloseConversation)
                            .text("←"))
                 .child(el("span").cls("chat-title").style("font-size: 17px;").text(c.label()))
                 .child(el("span").style("flex: 1;"));
  append_selection_controls(bar, state, c);
  return bar;
}

// Everything a bubble is built from besides its message, which is named by
// its place in an immutable list of conversations.
struct BubbleSource {
  // Equal sources mean that a remembered bubble may be reused, so a new state value read by
  // bubble() needs a field here too, or the bubble would stay out of date. Whether several people
  // take part needs none: it follows from the list and the conversation's index.
  app_logic::state::ConversationList list;
  std::size_t conversation = 0;
  std::size_t message = 0;
  std::uint8_t width_pct = 0;
  bool light = false;
  bool recipients_expanded = false;
  bool body_expanded = false;
  bool checked = false;
  bool selecting = false;
  bool not_fetched = false;
  friend bool operator==(const BubbleSource&, const BubbleSource&) = default;
};

Node memo_bubble(const Vandorelle& state, const Open& open, std::size_t i, bool multi_party) {
  const auto& message = open.conversation().messages[i];
  const auto* account = state.selected_account_ref();
  // The width 0 stands for no account; bubble() then supplies its own default of 85.
  BubbleSource source{open.list,
                      open.index,
                      i,
                      account == nullptr ? std::uint8_t{0} : account->bubble_width_pct,
                      state.config.theme == config::Theme::Light,
                      state.expanded_recipients.contains(message.id),
                      state.expanded_bodies.contains(message.id),
                      state.checked.contains(message.id),
                      state.batch_mode,
                      state.body_not_fetched(message)};
  const std::string key = "m" + std::to_string(i);
  return memo("bubble:" + key, source,
              [&] { return bubble_view(bubble(state, message, multi_party)).key(key); });
}

// Newest first in page order: the thread is laid out bottom-up. Bubbles are
// keyed by their place in the conversation, which older messages joining at
// the top and new ones at the bottom leave unchanged, and which stays unique
// when the same message is listed from two folders.
void append_bubbles(Node& thread, const Vandorelle& state, const Open& open) {
  const Conversation& c = open.conversation();
  const std::size_t count = c.messages.size();
  // The comparison guards the unsigned subtraction, which would wrap if more were shown than
  // exist. With 120 messages and 50 shown, start is 70 and the loop runs from 119 down to 70.
  const std::size_t start = state.shown_count >= count ? 0 : count - state.shown_count;
  const bool multi_party = c.participants.size() >= 2;
  bool divider = false;
  // Tests before it decrements, so the loop also ends properly when start is 0, where an unsigned
  // `i >= start` would hold forever.
  for (std::size_t i = count; i-- > start;) {
    const auto& message = c.messages[i];
    thread.append(memo_bubble(state, open, i, multi_party));
    // Appending the divider after the first unread message puts it above that message on screen.
    // The flag keeps it single when the same message is listed twice, as two nodes must not share
    // its key.
    if (!divider && state.first_unread_id == message.id) {
      divider = true;
      thread.append(el("div").key("unread-divider").cls("unread-divider").child(el("span").text("New messages")));
    }
  }
}

void append_older_area(Node& thread, const Vandorelle& state, const Conversation& c) {
  // While more messages are pending, the loading row takes the sentinel's place, so there is no
  // sentinel to scroll to until they have arrived. Once the whole conversation is shown, neither
  // is added.
  if (state.pending_shown_count) {
    thread.append(el("div").key("loading-older").cls("loading-older").child(el("span").text("Loading…")));
  } else if (state.shown_count < c.messages.size()) {
    thread.append(el("div").key("older-sentinel").id("chat-older-sentinel").style("height: 1px;"));
  }
}

Node open_pane(const Vandorelle& state, const Open& open) {
  const Conversation& c = open.conversation();
  Node thread = el("div").cls("chat-scroll");
  append_bubbles(thread, state, open);
  append_older_area(thread, state, c);
  Node pane = el("div").cls("chat-pane").child(toolbar(state, c)).child(std::move(thread)).child(
      composer_view(composer_data(state, c)));
  if (const auto& target = menu_target()) {
    for (Node& node : popup_menu(target->x, target->y, actions::kCloseMenu,
                                 {{"Mark unread", actions::kMarkMessageUnread, target->message_id}})) {
      pane.append(std::move(node));
    }
  }
  return pane;
}

}  // namespace

// Returns a mutable reference to one value shared by the whole program: assigning it opens the
// menu on the next render of the pane, resetting it closes the menu.
std::optional<MenuTarget>& menu_target() {
  static std::optional<MenuTarget> target;
  return target;
}

Node ChatPane(const Vandorelle& state) {
  const auto visible = state.visible_conversations();
  // The selection is an index, and it can point past the end once the visible list has become
  // shorter; the placeholder is shown then.
  if (!state.selected_conversation || *state.selected_conversation >= visible->size()) return placeholder();
  return open_pane(state, Open{visible, *state.selected_conversation});
}

}  // namespace vandorelle::ui::chat
