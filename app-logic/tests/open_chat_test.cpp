// The open conversation through the messages that change it: a reload that
// moves or removes its row, switching away from it, the first unread
// message at opening, and marking a conversation unread.

#include <gtest/gtest.h>

#include <tuple>

#include "app-logic/tests/support/mailbox.hpp"

namespace vandorelle::app_logic::testing {
namespace {

using state::Effect;
using state::Message;
using Names = std::vector<std::string>;

const std::string kAnna = "anna@example.org";
const std::string kBob = "bob@example.org";

struct OpenChatTest : ::testing::Test {
  OpenChatTest() : b({test_account("Me", "me@example.org")}), box(b.state->config.accounts[0]) {}

  // A message from the account to `peer`, newer than every earlier one.
  core::model::Message& own(std::string id, const std::string& peer, bool seen = true) {
    auto& m = box.add(std::move(id), peer);
    m.to = {m.from};
    m.from = box.account.own_addresses.front();
    m.from_me = true;
    m.seen = seen;
    return m;
  }
  state::Effects open(const std::string& id) { return b.send(Message::SelectConversation{row_with(*b.state, id)}); }
  // The ids of the open conversation; empty when none is open.
  Names open_ids() const {
    auto open = b.state->selected_conv();
    return open ? ids_of(open->messages) : Names{};
  }
  // A draft with an attachment and a changed recipient list.
  void write_draft() {
    b.send(Message::ComposerInput{"draft"});
    b.send(Message::AttachmentsPicked{{"/tmp/a.pdf"}});
    b.send(Message::AddReplyCc{{"cc@example.org", std::nullopt}});
    ASSERT_TRUE(b.state->reply_recipients);
  }
  // What the composer holds: text, attachments, recipients.
  using Composer = std::tuple<std::string, Names, std::optional<state::Recipients>>;
  Composer composer() const {
    return {b.state->composer_text, b.state->attachments, b.state->reply_recipients};
  }
  bool composer_empty() const { return composer() == Composer{}; }

  Booted b;
  Mailbox box;
};

TEST_F(OpenChatTest, AReloadFollowsTheOpenChatToItsNewRowOrClosesIt) {
  box.add("a0", kAnna);
  box.add("b0", kBob);
  b.send(box.loaded());
  open("a0");
  ASSERT_EQ(*b.state->selected_conversation, 1u);
  write_draft();

  // New mail from Bob and a new correspondent push Anna's row down.
  box.add("c0", "carl@example.org");
  box.add("b1", kBob);
  b.send(box.loaded());
  EXPECT_EQ(b.state->selected_conversation, row_with(*b.state, "a0"));
  EXPECT_EQ(*b.state->selected_conversation, 2u);
  EXPECT_EQ(open_ids(), Names{"a0"});
  EXPECT_EQ(b.state->composer_text, "draft");

  // Anna's mail went elsewhere: no other conversation is shown under the
  // draft, which waits for her conversation to come back.
  const auto draft = composer();
  box.messages.erase(box.messages.begin());
  b.send(box.loaded());
  EXPECT_FALSE(b.state->selected_conversation);
  EXPECT_TRUE(open_ids().empty());
  EXPECT_TRUE(composer_empty());
  box.add("a1", kAnna);
  b.send(box.loaded());
  open("a1");
  EXPECT_EQ(composer(), draft);
}

// Every way of leaving a conversation keeps its reply for it, and each
// conversation has its own; clicking the open conversation's row again
// changes nothing.
TEST_F(OpenChatTest, EachConversationKeepsItsReplyAcrossSwitches) {
  box.add("a0", kAnna);
  box.add("b0", kBob);
  b.send(box.loaded());
  open("b0");
  b.send(Message::ComposerInput{"for Bob"});
  open("a0");
  EXPECT_TRUE(composer_empty());
  write_draft();
  const auto draft = composer();
  open("a0");
  EXPECT_EQ(composer(), draft) << "own row";

  const std::pair<const char*, std::vector<Message>> switches[] = {
      {"another conversation", {Message::SelectConversation{row_with(*b.state, "b0")}}},
      {"closing it", {Message::CloseConversation{}}},
      {"another folder", {Message::SelectFolder{"INBOX"}}},
      {"the account again", {Message::SelectAccount{0}}},
      {"a search", {Message::SearchChanged{"bob", {}}, Message::ClearSearch{}}},
  };
  for (const auto& [what, messages] : switches) {
    for (const auto& message : messages) b.send(message);
    if (b.state->selected_conversation) EXPECT_EQ(b.state->composer_text, "for Bob") << what;
    else EXPECT_TRUE(composer_empty()) << what;
    open("a0");
    EXPECT_EQ(composer(), draft) << what;
  }
  open("b0");
  EXPECT_EQ(b.state->composer_text, "for Bob");
}

TEST_F(OpenChatTest, FirstUnreadIsTheFirstUnseenMailOfAnotherAtOpening) {
  box.add("a0", kAnna).seen = true;
  own("a1", kAnna, false);  // the user's own, never counted
  box.add("a2", kAnna);
  box.add("a3", kAnna);
  box.add("b0", kBob).seen = true;
  b.send(box.loaded());
  open("a3");
  EXPECT_EQ(b.state->first_unread_id, "a2");
  b.send(Message::MarkViewed{"a2"});
  b.send(Message::CloseConversation{});
  EXPECT_EQ(b.state->first_unread_id, "a2");  // closing keeps it
  open("a3");
  EXPECT_EQ(b.state->first_unread_id, "a3");  // what was unseen when opened again
  open("b0");
  EXPECT_EQ(b.state->first_unread_id, std::nullopt);
}

TEST_F(OpenChatTest, MarkUnreadPicksTheNewestMailOfAnotherAndNeverTheUsersOwn) {
  box.add("a0", kAnna).seen = true;
  box.add("a1", kAnna).seen = true;
  own("a2", kAnna);
  own("b0", kBob);
  own("b1", kBob);
  b.send(box.loaded());
  auto effects = b.send(Message::MarkConversationUnread{row_with(*b.state, "a0")});
  ASSERT_EQ(effect_names(effects), Names{"SetSeen"});
  EXPECT_EQ(effects[0].as<Effect::SetSeen>().message.id, "a1");
  EXPECT_FALSE(effects[0].as<Effect::SetSeen>().seen);
  EXPECT_TRUE(b.send(Message::MarkConversationUnread{row_with(*b.state, "b0")}).empty());
}

}  // namespace
}  // namespace vandorelle::app_logic::testing
