/*
 * Checks how the conversation list is drawn from a state. row() computes one row's stamp, preview
 * and weight, and ConversationList builds the whole Node tree, including the rename field and the
 * context menu. Most tests load a mailbox through the Reading fixture and then search the tree.
 * The open menu is not part of the state: it sits behind menu() and outlasts a test unless it is
 * reset.
 */
#include <gtest/gtest.h>

#include "app/tests/shell/shell.hpp"
#include "app/ui/views/conversation_list.hpp"

namespace vandorelle::ui::list {
namespace {

using namespace testing;

class ListTest : public ::testing::Test {
 protected:
  // A menu left open here would be drawn in the next test's list.
  void TearDown() override { menu().reset(); }
  // A fixed time keeps the stamps independent of the clock. It lies 100,000 seconds, a little
  // under 28 hours, after the message date used below.
  const core::DateTime now = core::DateTime::from_unix(1'700'100'000);
  Reading r;
};

TEST_F(ListTest, EmptyTexts) {
  const Node empty = ConversationList(r.state());
  EXPECT_EQ(attr(&empty, "class"), "panel conv-list");
  EXPECT_EQ(text_of(empty), "No conversations in this folder. If you just added this account, it may still be loading.");
  EXPECT_EQ(attr(&empty.children().at(0), "style"), "font-size: 13px; padding: 12px;");
  // A search that found nothing is a set but empty result, which must read differently from a
  // folder without conversations.
  r.state().search_results = std::vector<core::model::Conversation>{};
  EXPECT_EQ(text_of(ConversationList(r.state())), "No messages match this search.");
}

TEST_F(ListTest, RowsWeightsAndPreviews) {
  core::model::Conversation silent;
  silent.participants = {{"x@y", std::nullopt}};
  const Row none = row(r.state(), silent, 0, now);
  EXPECT_EQ(none.stamp, "");
  EXPECT_EQ(none.preview, "");
  EXPECT_EQ(none.label_weight, 400);

  core::model::Conversation c = silent;
  core::model::Message mine;
  mine.from_me = true;
  mine.seen = false;
  // The line break becomes a space and the cut falls after 48 characters: "line one line two which
  // goes on and on past the " is 48 long with its last space, and the ellipsis follows.
  mine.body_text = "line one\nline two which goes on and on past the forty-eight character limit";
  mine.date = core::DateTime::from_unix(1'700'000'000);
  c.messages = {mine};
  const Row own = row(r.state(), c, 0, now);
  EXPECT_EQ(own.label_weight, 400);  // unseen, but sent by the user
  EXPECT_EQ(own.preview, "line one line two which goes on and on past the …");
  EXPECT_FALSE(own.stamp.empty());
  // The user's own message is last and would leave the row at 400, so the weight cannot come from
  // the last message alone.
  c.messages = {core::model::Message{}, mine};  // an older unseen incoming message
  EXPECT_EQ(row(r.state(), c, 0, now).label_weight, 700);
}

TEST_F(ListTest, RowMarkup) {
  r.mailbox.add("a1", "anna@example.org", "INBOX", "hello anna");
  r.mailbox.add("b1", "bob@example.org", "INBOX", "hello bob");
  const std::size_t selected = r.open("a1");
  const Node list = ConversationList(r.state());
  const auto rows = find_in(list, [](const Node& n) { return n.tag() == "button"; });
  ASSERT_EQ(rows.size(), 2u);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i]->key(), std::to_string(i));
    // open() returned the row that holds a1, so the test does not depend on how the two
    // conversations are sorted.
    EXPECT_EQ(attr(rows[i], "class"), i == selected ? "conv-row selected" : "conv-row");
    EXPECT_EQ(attr(rows[i], "data-on-contextmenu"), "conversation-menu");
    EXPECT_EQ(attr(rows[i], "data-arg"), std::to_string(i));
    const Node& label = rows[i]->children().at(0).children().at(0);
    EXPECT_EQ(attr(&label, "class"), "conv-label");
    // Both rows are bold, the selected one too: opening a conversation does not by itself mark its
    // messages as seen.
    EXPECT_EQ(attr(&label, "style"), "font-weight: 700;");
    EXPECT_EQ(attr(&rows[i]->children().at(1), "class"), "conv-preview");
  }
}

TEST_F(ListTest, RenameFieldFollowsItsConversationAndTheMenuCarriesTheRow) {
  r.mailbox.add("a1", "anna@example.org");
  r.mailbox.add("b1", "bob@example.org");
  r.load();
  const std::size_t anna = app_logic::testing::row_with(r.state(), "a1");
  r.booted.send(app_logic::state::Message::BeginRenameConversation{anna});
  r.booted.send(app_logic::state::Message::RenameConversationInput{"Anna <b>A</b>"});
  const Node renaming = ConversationList(r.state());
  auto fields = find_in(renaming, has_class("conv-rename-edit"));
  ASSERT_EQ(fields.size(), 1u);
  // The tree holds the typed text as it is, with no escaping of the markup characters.
  EXPECT_EQ(attr(fields[0], "value"), "Anna <b>A</b>");
  EXPECT_NE(fields[0]->attribute("data-autofocus"), nullptr);
  EXPECT_EQ(attr(fields[0], "data-on-keydown"), "rename-conversation-key");

  // New mail from Anna reorders the list; the field stays with her.
  r.mailbox.add("a2", "anna@example.org");
  r.load();
  // a2 has the same sender as a1 and joins her conversation, so its row is where the rename field
  // must now be.
  const std::size_t moved = app_logic::testing::row_with(r.state(), "a2");
  const Node list = ConversationList(r.state());
  const Node& field_row = list.children().at(moved);
  EXPECT_EQ(attr(&field_row.children().at(0), "class"), "conv-rename-edit");
  // Rows are normally buttons; the one being renamed is a div around its input.
  EXPECT_EQ(field_row.tag(), "div");

  // The values are row, x and y. The y with a fraction shows that positions are not rounded on
  // their way into the style.
  menu() = Menu{1, 120, 33.25};
  const Node with_menu = ConversationList(r.state());
  const auto items = find_in(with_menu, has_class("context-menu"));
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(attr(items[0], "style"), "left: 120px; top: 33.25px;");
  EXPECT_EQ(text_of(*items[0]), "Mark unreadRename");
  // Each item carries the menu's row, because a click on an item is routed by the item's own
  // argument.
  for (const Node& item : items[0]->children()) EXPECT_EQ(attr(&item, "data-arg"), "1");
}

}  // namespace
}  // namespace vandorelle::ui::list
