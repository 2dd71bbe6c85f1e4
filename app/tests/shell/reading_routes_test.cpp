/*
 * Checks how events from the page become messages. The router picks a route by action name and
 * reads the argument, value or key of the event; input it cannot use gives no message. Menu routes
 * also open or close menus that are kept in the view, outside the state, and answer with a Tick.
 * The last test sends an attachment argument through its builder and back through the router.
 */
#include <gtest/gtest.h>

#include "app/ui/views/bubble.hpp"
#include "app/ui/views/chat_pane.hpp"
#include "app/ui/views/conversation_list.hpp"
#include "app/ui/views/routes.hpp"

namespace vandorelle::ui {
namespace {

using app_logic::state::Message;

struct Case {
  // An empty type stands for a click, which keeps the table short.
  std::string action, arg, value, key, type;
  std::string message;  // debug name, "" for none
};

// Builds the event, routes it and returns the message's debug name, or an empty string when the
// router declines.
std::string route_name(const AppRouter& router, const Case& c) {
  Event e;
  e.type = c.type.empty() ? "click" : c.type;
  e.action = c.action;
  e.arg = c.arg;
  e.value = c.value;
  e.key = c.key;
  auto m = router.route(e);
  return m ? std::string(app_logic::state::debug_name(*m)) : "";
}

TEST(ReadingRoutes, ActionsToMessages) {
  const AppRouter router = app_router();
  // Attachment arguments read index, row number, folder length, then folder and message id joined.
  // "2:7:5:INBOX<id@x>" is index 2, row 7 and the 5 characters "INBOX"; the rest is the id.
  // "1:7:9:INBOX<id>" is refused because 9 characters take the whole rest and leave no id.
  // 4294967296 is one more than 32 bits can hold.
  const Case cases[] = {
      {"select-conversation", "3", "", "", "", "SelectConversation"},
      {"select-conversation", "-1", "", "", "", ""},
      {"select-conversation", "3x", "", "", "", ""},
      {"rename-conversation-key", "", "", "Enter", "keydown", "ConfirmRenameConversation"},
      {"rename-conversation-key", "", "", "Escape", "keydown", "CancelRenameConversation"},
      {"rename-conversation-key", "", "", "a", "keydown", ""},
      {"rename-conversation-blur", "", "", "", "blur", "ConfirmRenameConversation"},
      {"rename-conversation-input", "", "New", "", "input", "RenameConversationInput"},
      {"move-checked-to", "", "", "", "change", ""},
      {"move-checked-to", "", "Archive", "", "change", "MoveCheckedTo"},
      {"add-reply-cc", "", "", "", "change", ""},
      {"add-reply-cc", "", "c@x", "", "change", "AddReplyCc"},
      {"remove-reply-cc", "1", "", "", "", "RemoveReplyCc"},
      {"open-attachment", "2:7:5:INBOX<id@x>", "", "", "", "OpenAttachment"},
      {"open-attachment", "2:0:0:<id@x>", "", "", "", "OpenAttachment"},
      {"open-attachment", "2:<id@x>", "", "", "", ""},
      {"save-attachment", ":0:0:<id@x>", "", "", "", ""},
      {"save-attachment", "1:0:0:", "", "", "", ""},
      {"save-attachment", "1:7:9:INBOX<id>", "", "", "", ""},
      {"save-attachment", "1:4294967296:5:INBOX<id@x>", "", "", "", ""},
      {"open-link", "https://example.org", "", "", "", "OpenLink"},
      {"open-link", "", "", "", "", ""},
      {"request-open-link", "https://example.org", "", "", "", "RequestOpenLink"},
      {"request-open-link", "", "", "", "", ""},
      // Script reports: only as reports, only with values of their kind.
      {"chat-older-sentinel", "", "true", "", "report", "LoadOlderMessages"},
      {"chat-older-sentinel", "", "true", "", "click", ""},
      {"chat-unread-seen", "", "<id@x>", "", "report", "MarkViewed"},
      {"chat-unread-seen", "", "", "", "report", ""},
      {"composer-focus", "", "false", "", "report", "ComposerFocused"},
      {"composer-focus", "", "1", "", "report", ""},
      {"set-all-checked", "", "true", "", "change", "SetAllChecked"},
  };
  // The action and its input are printed on failure, since the rows share this one check.
  for (const Case& c : cases) EXPECT_EQ(route_name(router, c), c.message) << c.action << " " << c.arg << c.value;
}

Event event(std::string type, std::string action, std::string arg = "", double x = 0, double y = 0) {
  Event e;
  e.type = std::move(type);
  e.action = std::move(action);
  e.arg = std::move(arg);
  e.x = x;
  e.y = y;
  return e;
}

TEST(ReadingRoutes, MenusOpenAndCloseInTheViewAndItemsUseTheirTarget) {
  const AppRouter router = app_router();
  const Event open = event("contextmenu", "conversation-menu", "2", 40, 7.5);
  // This call also opens the menu that the next lines inspect. The Tick changes nothing itself but
  // gives the view a reason to render again.
  EXPECT_TRUE(router.route(open)->is<Message::Tick>());
  ASSERT_TRUE(list::menu());
  EXPECT_EQ(list::menu()->row, 2u);
  EXPECT_EQ(list::menu()->y, 7.5);
  // The row comes from the item's own argument, and choosing the item closes the menu.
  auto rename = router.route(event("click", "begin-rename-conversation", "2"));
  EXPECT_EQ(rename->as<Message::BeginRenameConversation>().row, 2u);
  EXPECT_FALSE(list::menu());

  EXPECT_TRUE(router.route(event("contextmenu", "bubble-menu", "<m@x>", 12.5, 300))
                  ->is<Message::Tick>());
  ASSERT_TRUE(chat::menu_target());
  auto unread = router.route(event("click", "mark-message-unread", "<m@x>"));
  EXPECT_EQ(unread->as<Message::MarkMessageUnread>().message_id, "<m@x>");
  EXPECT_FALSE(chat::menu_target());
  // The same click a second time gives no message, because the menu it belongs to is already
  // closed.
  EXPECT_FALSE(router.route(event("click", "mark-message-unread", "<m@x>")));

  // Opened directly this time, as only the closing route is checked.
  chat::menu_target() = chat::MenuTarget{"<m@x>", 1, 1};
  EXPECT_TRUE(router.route(event("click", "chat-menu-close"))->is<Message::Tick>());
  EXPECT_FALSE(chat::menu_target());
}

// An attachment's buttons name the message's row as well as its id: twins
// with identical headers share the id. Any folder name and id come back.
TEST(ReadingRoutes, AnAttachmentButtonNamesTheMessagesRow) {
  const AppRouter router = app_router();
  chat::Bubble bubble;
  // The id has colons and digits of its own, so it has to be taken as everything after the folder
  // and not split again.
  bubble.id = "hash:12:ab";
  // The first row has a folder name with colons and the largest 32-bit number. The name is 12
  // characters long, and that length, not a separator, tells where it ends. The second case has no
  // row and must come back without one.
  for (const std::optional<core::model::StoredRow>& row :
       {std::optional<core::model::StoredRow>(core::model::StoredRow{"Lists:2024:x", 4294967295u}),
        std::optional<core::model::StoredRow>()}) {
    bubble.row = row;
    auto routed = router.route(event("click", "save-attachment", chat::attachment_arg(3, bubble)));
    ASSERT_TRUE(routed);
    const auto& save = routed->as<Message::SaveAttachment>();
    EXPECT_EQ(save.message_id, "hash:12:ab");
    EXPECT_EQ(save.index, 3u);
    EXPECT_EQ(save.row, row);
  }
}

}  // namespace
}  // namespace vandorelle::ui
