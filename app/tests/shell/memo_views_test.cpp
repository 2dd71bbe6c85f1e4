// The window's views reuse the subtrees of unchanged rows, bubbles and
// panels from one render to the next: a change rebuilds only what it touches.

#include <gtest/gtest.h>

#include "app/tests/shell/shell.hpp"
#include "app/ui/diff.hpp"
#include "app/ui/memo.hpp"
#include "app/ui/views/views.hpp"

namespace vandorelle::ui {
namespace {

using namespace testing;

class MemoViews : public ::testing::Test {
 protected:
  MemoViews() {
    for (int i = 0; i < 12; ++i) r.mailbox.add("c" + std::to_string(i), "peer" + std::to_string(i) + "@example.org").seen = true;
    for (int i = 0; i < 6; ++i) r.mailbox.add("t" + std::to_string(i), "anna@example.org", "INBOX", std::string(800, 'x'));
    r.open("t5");
  }
  std::vector<Node> render() {
    std::vector<Node> roots;
    {
      MemoTable::Scope scope(table);
      roots = Root(r.state());
    }
    table.end_render();
    return roots;
  }
  // A subtree's identity: a handle reads through to the shared subtree, so
  // the address of what it reads is the subtree's.
  static const void* identity(const Node& node) { return &node.attributes(); }
  static const void* panel(const std::vector<Node>& roots, const std::string& cls) {
    const auto found = find_all(roots, testing::has_class(cls));
    return found.size() == 1 ? identity(*found[0]) : nullptr;
  }
  // The keyed rows or bubbles (keys starting with "m" in the thread) below
  // the element of class `cls`.
  static std::vector<const void*> keyed_in(const std::vector<Node>& roots, const std::string& cls) {
    std::vector<const void*> out;
    for (const Node* parent : find_all(roots, testing::has_class(cls))) {
      for (const Node& child : parent->children()) {
        if (child.key() && (cls != "chat-scroll" || child.key()->starts_with('m'))) out.push_back(identity(child));
      }
    }
    return out;
  }
  // Which of the keyed subtrees are new objects in `after`.
  static std::vector<std::size_t> rebuilt(const std::vector<const void*>& before, const std::vector<const void*>& after) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < after.size(); ++i) {
      if (i >= before.size() || before[i] != after[i]) out.push_back(i);
    }
    return out;
  }

  testing::Reading r;
  MemoTable table;
};

TEST_F(MemoViews, AnUnchangedStateReusesEverySubtree) {
  const auto first = render();
  const auto again = render();
  EXPECT_TRUE(diff_children(first, again).empty());
  ASSERT_NE(panel(first, "panel conv-list"), nullptr);
  EXPECT_EQ(panel(first, "panel conv-list"), panel(again, "panel conv-list"));
  ASSERT_EQ(keyed_in(again, "chat-scroll").size(), 6u);
  EXPECT_TRUE(rebuilt(keyed_in(first, "chat-scroll"), keyed_in(again, "chat-scroll")).empty());
}

TEST_F(MemoViews, AChangeRebuildsOnlyTheRowOrBubbleItTouches) {
  const auto first = render();
  const std::size_t row = app_logic::testing::row_with(r.state(), "c4");
  (void)r.state().update(Message::MarkConversationUnread{row});
  const auto unread = render();
  EXPECT_EQ(rebuilt(keyed_in(first, "panel conv-list"), keyed_in(unread, "panel conv-list")), std::vector{row});
  const auto patch = diff_children(first, unread);
  ASSERT_EQ(patch.size(), 1u);
  EXPECT_EQ(patch[0].value, "font-weight: 700;");

  (void)r.state().update(Message::ToggleExpanded{"t3"});
  const auto expanded = render();
  // Newest first: t3 is the third bubble from the top of the page order.
  EXPECT_EQ(rebuilt(keyed_in(unread, "chat-scroll"), keyed_in(expanded, "chat-scroll")), std::vector<std::size_t>{2});
  EXPECT_TRUE(rebuilt(keyed_in(unread, "panel conv-list"), keyed_in(expanded, "panel conv-list")).empty());
}

}  // namespace
}  // namespace vandorelle::ui
