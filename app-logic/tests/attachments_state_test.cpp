// Opening and saving attachments and the HTML view, from the click to the effect.

#include <gtest/gtest.h>

#include "app-logic/tests/support/fakes.hpp"
#include "core/grouping.hpp"

namespace vandorelle::app_logic::testing {
namespace {

using state::Effect;
using state::Message;

// Sends click messages to a booted state and checks the effects that come back and the status text
// left behind. The fixture loads m1, with two attachments and HTML, and m2, with neither, and then
// selects row 0. The later tests swap the mail or break its link to the account before they send
// the same kinds of click. A refused open or save returns no effect and puts the reason in the
// status.
struct AttachmentsStateTest : ::testing::Test {
  AttachmentsStateTest() : b({test_account("One", "one@example.org")}) {
    add("m1", {"a.pdf", "b.txt"}, "<p>hi</p>");
    add("m2", {}, std::nullopt);
    b.send(Message::AccountLoaded{account().id, core::grouping::group_scoped(messages, account(), false)});
    b.send(Message::SelectConversation{0});
  }
  const core::model::Account& account() const { return b.state->config.accounts[0]; }

  void add(std::string id, std::vector<std::string> files, std::optional<std::string> html) {
    core::model::Message m;
    m.id = std::move(id);
    m.from = {"friend@example.org", std::nullopt};
    m.to = {account().own_addresses.front()};
    m.folder = "INBOX";
    m.account_id = account().id;
    m.body_html = std::move(html);
    // The count of messages so far sets the date, so each one is a minute newer than the last: the
    // first gets 1,700,000,000, the second 1,700,000,060.
    m.date = core::DateTime::from_unix(1'700'000'000 + static_cast<std::int64_t>(messages.size()) * 60);
    for (auto& f : files) m.attachments.push_back({std::move(f), "application/octet-stream", 3});
    messages.push_back(std::move(m));
  }

  Booted b;
  std::vector<core::model::Message> messages;
};

TEST_F(AttachmentsStateTest, OpenAndSaveCarryTheResolvedTarget) {
  b.state->status = "before";
  // Indexes count from zero, so 1 picks b.txt out of {a.pdf, b.txt}.
  auto opened = b.send(Message::OpenAttachment{"m1", 1});
  ASSERT_EQ(opened.size(), 1u);
  const auto& open = opened[0].as<Effect::OpenAttachment>();
  EXPECT_EQ(open.filename, "b.txt");
  EXPECT_EQ(open.index, 1u);
  EXPECT_EQ(open.message.id, "m1");
  EXPECT_EQ(open.account.id, account().id);
  auto saved = b.send(Message::SaveAttachment{"m1", 0});
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0].as<Effect::SaveAttachment>().filename, "a.pdf");
  EXPECT_EQ(b.state->status, "before");
}

// Twins with identical headers share their id; the click names the row of
// the bubble it came from, and the effect carries that twin.
TEST_F(AttachmentsStateTest, AClickOnATwinsAttachmentTakesThatTwin) {
  messages.clear();
  for (std::uint32_t uid : {4u, 9u}) {
    add("hash:twin", {"report.pdf"}, std::nullopt);
    // add() leaves the row unset. The uids 4 and 9 tell apart two messages that share an id and a
    // file name.
    messages.back().row = core::model::StoredRow{"INBOX", uid};
  }
  b.send(Message::AccountLoaded{account().id, core::grouping::group_scoped(messages, account(), false)});
  for (std::uint32_t uid : {4u, 9u}) {
    const core::model::StoredRow row{"INBOX", uid};
    auto opened = b.send(Message::OpenAttachment{"hash:twin", 0, row});
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].as<Effect::OpenAttachment>().message.row, row);
  }
  // Neither twin has uid 5. The id alone would match, but a row that was given has to match too,
  // so the save is refused.
  EXPECT_TRUE(b.send(Message::SaveAttachment{"hash:twin", 0, core::model::StoredRow{"INBOX", 5}}).empty());
  EXPECT_EQ(b.state->status, "That message is no longer available.");
}

TEST_F(AttachmentsStateTest, FailuresBecomeTheStatus) {
  // m1 has attachments 0 and 1, so 2 is the first index past the end.
  EXPECT_TRUE(b.send(Message::OpenAttachment{"m1", 2}).empty());
  EXPECT_EQ(b.state->status, "That attachment is no longer available.");
  EXPECT_TRUE(b.send(Message::SaveAttachment{"gone", 0}).empty());
  EXPECT_EQ(b.state->status, "That message is no longer available.");
  // The message's account is gone while its conversation stays on screen.
  for (auto& conversation : b.state->conversations.at(account().id)) {
    for (std::size_t i = 0; i < conversation.messages.size(); ++i) {
      conversation.messages.edit(i).account_id = core::Uuid::new_v4();
    }
  }
  // The loop changed the stored conversations directly, not through a message, so the visible data
  // derived from them is invalidated by hand before the next click.
  b.state->invalidate_visible_data();
  EXPECT_TRUE(b.send(Message::OpenAttachment{"m1", 0}).empty());
  EXPECT_EQ(b.state->status, "The account for this message is not loaded.");
}

TEST_F(AttachmentsStateTest, HtmlViewOpensOnlyAfterConsent) {
  EXPECT_TRUE(b.send(Message::RequestRemoteContent{"m1"}).empty());
  EXPECT_EQ(b.state->remote_content_request, "m1");
  EXPECT_TRUE(b.send(Message::ConfirmRemoteContent{"m1", false}).empty());
  EXPECT_FALSE(b.state->remote_content_request);

  // The confirmation carries its own message id, so it works although the refusal above has
  // cleared the pending request.
  auto effects = b.send(Message::ConfirmRemoteContent{"m1", true});
  ASSERT_EQ(effects.size(), 1u);
  EXPECT_EQ(effects[0].as<Effect::OpenHtmlView>().message_id, "m1");
  EXPECT_EQ(effects[0].as<Effect::OpenHtmlView>().html, "<p>hi</p>");
  EXPECT_EQ(effects[0].as<Effect::OpenHtmlView>().account_id, account().id);  // named in the failure log

  b.state->status.clear();
  EXPECT_TRUE(b.send(Message::ConfirmRemoteContent{"m2", true}).empty());
  EXPECT_EQ(b.state->status, "This message has no HTML version.");
  // The lookup needs an open conversation: once it is closed, m1 yields no effect although it is
  // still loaded.
  b.send(Message::CloseConversation{});
  EXPECT_FALSE(b.state->open_html_effect("m1"));
}

}  // namespace
}  // namespace vandorelle::app_logic::testing
