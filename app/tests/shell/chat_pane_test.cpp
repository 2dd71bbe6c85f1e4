/*
 * The conversation pane is rendered from a loaded mailbox, and the resulting tree is searched by
 * class, tag and text. A tree is a snapshot of the state, so the tests call ChatPane again after
 * each change instead of expecting an earlier tree to follow. Conversations are opened through
 * messages, while details such as the window size or selection are written straight into the
 * state. The menu position lives outside that state and is shared between tests, so the fixture
 * clears it.
 */
#include <gtest/gtest.h>

#include "app/tests/shell/shell.hpp"
#include "app/ui/views/chat_pane.hpp"

namespace vandorelle::ui::chat {
namespace {

using namespace testing;

// The keys of the thread's children, in page order.
std::vector<std::string> thread_keys(const Node& pane) {
  std::vector<std::string> keys;
  // The pointers from find_in lead into pane, which outlives the loop. A child without a key is
  // listed as "?", so it still counts in the size checks.
  for (const Node& child : find_in(pane, has_class("chat-scroll")).at(0)->children()) keys.push_back(child.key().value_or("?"));
  return keys;
}

class ChatPaneTest : public ::testing::Test {
 protected:
  // A target left over from one test would add an overlay and a menu to the pane of the next.
  void TearDown() override { menu_target().reset(); }
  Reading r;
};

TEST_F(ChatPaneTest, PlaceholderWithoutAnOpenConversation) {
  r.load();
  // No selection and an index past the end of the list must both lead to the placeholder.
  for (std::optional<std::size_t> selected : {std::optional<std::size_t>{}, std::optional<std::size_t>{99}}) {
    r.state().selected_conversation = selected;
    const Node pane = ChatPane(r.state());
    EXPECT_EQ(attr(&pane, "class"), "chat-pane");
    EXPECT_EQ(attr(&pane, "style"), "align-items: center; justify-content: center;");
    EXPECT_EQ(text_of(pane), "Select a conversation");
  }
}

TEST_F(ChatPaneTest, WindowOfNewestMessagesAndTheOlderArea) {
  r.mailbox.add_thread("m", "anna@example.org", 25);
  r.open("m0");
  // Without this an unread divider could add a key and shift the counts below.
  r.state().first_unread_id.reset();
  std::vector<std::string> newest;
  // Messages are numbered from m0, the oldest, and the thread lists the newest first, so a window
  // of ten out of 25 runs from m24 to m15.
  for (int i = 24; i >= 15; --i) newest.push_back("m" + std::to_string(i));

  auto keys = thread_keys(ChatPane(r.state()));
  ASSERT_EQ(keys.size(), 11u);
  EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.begin() + 10), newest);
  EXPECT_EQ(keys.back(), "older-sentinel");
  // Kept in a variable because sentinel refers into it; a temporary pane would be gone after the
  // statement.
  const Node pane = ChatPane(r.state());
  const Node& sentinel = find_in(pane, has_class("chat-scroll")).at(0)->children().back();
  EXPECT_EQ(attr(&sentinel, "id"), "chat-older-sentinel");
  EXPECT_EQ(attr(&sentinel, "style"), "height: 1px;");

  // While an enlarged window is pending, the loading notice stands where the sentinel was.
  r.state().pending_shown_count = 10;
  EXPECT_EQ(thread_keys(ChatPane(r.state())).back(), "loading-older");
  EXPECT_EQ(text_of(*find_in(ChatPane(r.state()), has_class("loading-older")).at(0)), "Loading…");
  r.state().pending_shown_count.reset();
  r.state().shown_count = 20;
  EXPECT_EQ(thread_keys(ChatPane(r.state())).size(), 21u);
  EXPECT_EQ(thread_keys(ChatPane(r.state())).back(), "older-sentinel");
  // 25 is exactly the number of messages and 40 lies beyond it; in both cases the thread ends with
  // m0 and has no older area.
  for (std::size_t shown : {25u, 40u}) {
    r.state().shown_count = shown;
    keys = thread_keys(ChatPane(r.state()));
    EXPECT_EQ(keys.size(), 25u);
    EXPECT_EQ(keys.back(), "m0");
  }
}

TEST_F(ChatPaneTest, UnreadDividerSitsAboveTheFirstUnreadBubble) {
  r.mailbox.add_thread("m", "anna@example.org", 12);
  r.open("m0");
  // Twelve messages with a window of ten show m11 to m2, which puts m2 at index 9. The divider
  // follows at 10 and the sentinel at 11, so there are twelve keys.
  r.state().first_unread_id = "m2";  // the oldest shown
  auto keys = thread_keys(ChatPane(r.state()));
  ASSERT_EQ(keys.size(), 12u);
  EXPECT_EQ(keys[9], "m2");
  EXPECT_EQ(keys[10], "unread-divider");
  EXPECT_EQ(text_of(*find_in(ChatPane(r.state()), has_class("unread-divider")).at(0)), "New messages");
  r.state().first_unread_id = "m1";  // outside the window
  EXPECT_TRUE(find_in(ChatPane(r.state()), has_class("unread-divider")).empty());
}

// Gives null instead of throwing when nothing matches. The result points into root, so root must
// be a named node that stays alive while it is used.
const Node* first(const Node& root, const std::function<bool(const Node&)>& match) {
  const auto found = find_in(root, match);
  return found.empty() ? nullptr : found[0];
}

// The attribute's presence is what counts, whatever its value; a null node reads as not having it.
bool is(const Node* node, const char* flag) { return node != nullptr && node->attribute(flag) != nullptr; }

auto tag(const char* name) {
  return [name](const Node& n) { return n.tag() == name; };
}

TEST_F(ChatPaneTest, ToolbarAndSelectionControls) {
  r.mailbox.add_thread("m", "anna@example.org", 12);
  r.open("m5");
  // Returns the toolbar by value, since the pane it is found in is a temporary that ends with the
  // call.
  const auto bar = [&] { return *find_in(ChatPane(r.state()), has_class("toolbar panel")).at(0); };
  EXPECT_EQ(text_of(bar()), "←" + r.open_conversation().label() + "Select messages");
  EXPECT_EQ(attr(&bar().children()[0], "title"), "Back to conversations");

  r.state().batch_mode = true;
  Node toolbar = bar();
  EXPECT_TRUE(is(first(toolbar, has_tag_text("button", "Move to Trash")), "disabled"));
  EXPECT_TRUE(is(first(toolbar, tag("select")), "disabled"));
  EXPECT_FALSE(is(first(toolbar, tag("input")), "checked"));
  EXPECT_EQ(text_of(toolbar.children().back()), "Done");
  const Node* move = first(toolbar, tag("select"));
  EXPECT_EQ(text_of(move->children()[0]), "Move to…");
  // Moving to the folder already open would do nothing, and "Chats" is not offered as a target
  // either.
  for (const Node& option : move->children()) {
    EXPECT_NE(attr(&option, "value"), r.open_conversation().scope);
    EXPECT_NE(attr(&option, "value"), "Chats");
  }

  r.state().checked = {"m5"};
  // The toolbar has to be rendered again to show the selection; move pointed into the earlier tree
  // and is not used after this.
  toolbar = bar();
  EXPECT_FALSE(is(first(toolbar, tag("select")), "disabled"));
  EXPECT_FALSE(is(first(toolbar, has_tag_text("button", "Move to Trash")), "disabled"));
  EXPECT_FALSE(is(first(toolbar, tag("input")), "checked"));  // not every message yet
  // Goes through the conversation's twelve messages, including the two that the window of ten does
  // not show.
  for (const auto& m : r.open_conversation().messages) r.state().checked.insert(m.id);
  EXPECT_TRUE(is(first(bar(), tag("input")), "checked"));
}

TEST_F(ChatPaneTest, TrashOffersRestoreEvenOutsideTheWindow) {
  for (const bool trashed : {false, true}) {
    // A new mailbox for each pass, so that flags and selection from the first do not reach the
    // second.
    Reading fresh;
    fresh.mailbox.add_thread("m", "anna@example.org", 12, "Trash");
    // Clears the flags first, so that the message set on the next line alone decides which buttons
    // appear.
    for (auto& m : fresh.mailbox.messages) m.is_trashed = false;
    fresh.mailbox.messages[0].is_trashed = trashed;  // the oldest, which the window of 10 does not show
    fresh.load();
    fresh.booted.send(app_logic::state::Message::SelectFolder{"Trash"});
    // The row is looked up after the folder has been selected, because its index belongs to the
    // list shown for that folder.
    fresh.booted.send(app_logic::state::Message::SelectConversation{app_logic::testing::row_with(fresh.state(), "m5")});
    ASSERT_TRUE(fresh.state().selected_conversation);
    fresh.state().batch_mode = true;
    const Node pane = ChatPane(fresh.state());
    // A single trashed message is enough to offer Restore; the next line checks that Move to Trash
    // gives way to it.
    EXPECT_EQ(first(pane, has_tag_text("button", "Restore")) != nullptr, trashed);
    EXPECT_EQ(first(pane, has_tag_text("button", "Move to Trash")) == nullptr, trashed);
    if (trashed) {
      EXPECT_EQ(attr(first(pane, has_tag_text("button", "Delete permanently")), "class"), "danger");
    }
  }
}

TEST_F(ChatPaneTest, EachToolbarButtonSendsItsMessage) {
  r.mailbox.add_thread("m", "anna@example.org", 3);
  r.open("m1");
  EXPECT_EQ(click_sends(ChatPane(r.state()), "Select messages"), "ToggleBatchMode");
  r.state().batch_mode = true;
  // A checked message is needed, as Move to Trash is disabled while the selection is empty.
  r.state().checked = {"m1"};
  const Node pane = ChatPane(r.state());
  EXPECT_EQ(click_sends(pane, "←"), "CloseConversation");
  EXPECT_EQ(click_sends(pane, "Move to Trash"), "TrashChecked");
  EXPECT_EQ(click_sends(pane, "Done"), "ToggleBatchMode");

  // Restore and permanent deletion appear for trashed messages, so these two buttons need a
  // conversation from the Trash folder.
  Reading trash;
  trash.mailbox.add_thread("t", "anna@example.org", 3, "Trash");
  trash.load();
  trash.booted.send(Message::SelectFolder{"Trash"});
  trash.booted.send(Message::SelectConversation{app_logic::testing::row_with(trash.state(), "t1")});
  trash.state().batch_mode = true;
  trash.state().checked = {"t1"};
  const Node in_trash = ChatPane(trash.state());
  EXPECT_EQ(click_sends(in_trash, "Restore"), "RestoreChecked");
  EXPECT_EQ(click_sends(in_trash, "Delete permanently"), "RequestDeleteChecked");
}

TEST_F(ChatPaneTest, MenuAtThePointer) {
  r.mailbox.add_thread("m", "anna@example.org", 3);
  r.open("m0");
  EXPECT_TRUE(find_in(ChatPane(r.state()), has_class("context-menu")).empty());
  // The fractional coordinate checks that positions reach the style unrounded, and that 300 is
  // written without decimals.
  menu_target() = MenuTarget{"m1", 12.5, 300};
  const Node pane = ChatPane(r.state());
  const auto menu = find_in(pane, has_class("context-menu"));
  ASSERT_EQ(menu.size(), 1u);
  EXPECT_EQ(attr(menu[0], "style"), "left: 12.5px; top: 300px;");
  EXPECT_EQ(text_of(*menu[0]), "Mark unread");
  EXPECT_EQ(find_in(pane, has_class("context-overlay")).size(), 1u);
  // The overlay and the menu are children of the pane itself, next to the thread and not inside
  // it.
  EXPECT_EQ(pane.children().size(), 5u);  // toolbar, thread, composer, overlay, menu
}

}  // namespace
}  // namespace vandorelle::ui::chat
