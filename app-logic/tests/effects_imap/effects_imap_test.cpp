// Effects carried out against the test mail server: a full refresh, a
// search of what it cached, a batch move seen from another client, and a
// reply delivered over SMTP whose copy lands in Sent.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "app-logic/effect/run.hpp"
#include "app-logic/tests/effect_desktop_fake.hpp"
#include "app-logic/tests/support/fakes.hpp"
#include "app-logic/tests/support/mail_server.hpp"
#include "tests/support/temp_dir.hpp"

namespace vandorelle::app_logic::effect {
namespace {

namespace msg = state::msg;

std::string mail(const std::string& id, const std::string& subject, const std::string& body) {
  std::string text = "From: Anna <anna@example.org>\r\nTo: test@localhost\r\nSubject: " + subject +
                     "\r\nDate: Tue, 1 Jul 2025 10:00:00 +0000\r\nMessage-ID: <" + id + ">\r\n\r\n" + body + "\r\n";
  return text;
}

class EffectsImap : public ::testing::Test, protected app_logic::testing::MailServerClient {
 protected:
  void SetUp() override {
    if (!app_logic::testing::mail_server_running()) GTEST_SKIP() << "run inside tests/support/with-mailserver";
    ::setenv("VANDORELLE_DATA_DIR", data.path().c_str(), 1);
    use_test_server();
    ASSERT_TRUE(secrets->set(account.id, config::secret_store::SecretKind::Imap, kPassword));
  }
  void TearDown() override { ::unsetenv("VANDORELLE_DATA_DIR"); }

  state::Message run(Effect e) { return run_effect(std::move(e), services); }

  std::vector<core::model::Message> refresh() {
    auto loaded = run(Effect::LoadAccount{account, progress});
    const auto& result = loaded.as<msg::AccountLoaded>().result;
    EXPECT_TRUE(result) << result.error().message;
    std::vector<core::model::Message> all;
    for (const auto& c : result.value_or(std::vector<core::model::Conversation>{})) {
      all.insert(all.end(), c.messages.begin(), c.messages.end());
    }
    return all;
  }
  static const core::model::Message* find(const std::vector<core::model::Message>& all, const std::string& id) {
    auto it = std::ranges::find_if(all, [&](const auto& m) { return m.id == id; });
    return it == all.end() ? nullptr : &*it;
  }

  vandorelle::testing::TempDir data;
  std::shared_ptr<app_logic::testing::MemorySecretStore> secrets =
      std::make_shared<app_logic::testing::MemorySecretStore>();
  Services services{secrets, std::make_shared<testing::FakeDesktop>()};
  core::sync_progress::SyncProgress progress = core::sync_progress::make();
};

TEST_F(EffectsImap, RefreshLoadsTheServerAndSearchFindsWhatWasCached) {
  append("INBOX", mail("budget-1@t", "Quarterly budget", "numbers inside"));
  append("INBOX", mail("lunch-1@t", "Lunch", "see you at noon"));
  auto all = refresh();
  ASSERT_TRUE(find(all, "budget-1@t"));
  EXPECT_EQ(find(all, "budget-1@t")->subject, "Quarterly budget");
  ASSERT_TRUE(find(all, "lunch-1@t"));
  EXPECT_GE(progress->total.load(), 2u);
  EXPECT_EQ(progress->done.load(), progress->total.load());

  auto cached = run(Effect::LoadCachedAccount{account}).as<msg::CachedAccountLoaded>();
  ASSERT_TRUE(cached.result) << cached.result.error();
  EXPECT_FALSE(cached.result->empty());

  auto found = run(Effect::Search{account, "budg", 3}).as<msg::SearchResults>();
  EXPECT_EQ(found.generation, 3u);
  EXPECT_EQ(found.account_id, account.id);
  ASSERT_TRUE(found.result) << found.result.error();
  EXPECT_EQ(*found.result, std::vector<std::string>{"budget-1@t"});
}

TEST_F(EffectsImap, WrongPasswordIsAnExpiredSignIn) {
  ASSERT_TRUE(secrets->set(account.id, config::secret_store::SecretKind::Imap, "wrong"));
  auto loaded = run(Effect::LoadAccount{account, progress}).as<msg::AccountLoaded>();
  ASSERT_FALSE(loaded.result);
  EXPECT_TRUE(loaded.result.error().auth_expired) << loaded.result.error().message;
}

TEST_F(EffectsImap, BatchMoveIsDoneOnTheServerAndCountsWhatSucceeded) {
  append("INBOX", mail("move-1@t", "First", "a"));
  append("INBOX", mail("move-2@t", "Second", "b"));
  auto all = refresh();
  ASSERT_TRUE(find(all, "move-1@t") && find(all, "move-2@t"));
  core::model::Message ghost = *find(all, "move-1@t");
  ghost.id = "never-cached@t";
  std::vector<core::model::Message> targets = {*find(all, "move-1@t"), ghost, *find(all, "move-2@t")};

  auto done = run(Effect::Batch{account, targets, "Moved.", {BatchAction::Move{"Archive"}}}).as<msg::BatchFinished>();
  EXPECT_EQ(done.account_id, account.id);
  EXPECT_TRUE(done.status.starts_with("Failed to move a message: ")) << done.status;
  EXPECT_TRUE(done.status.ends_with(" (2 of 3 done)")) << done.status;
  EXPECT_TRUE(holds("Archive", "<move-1@t>"));
  EXPECT_TRUE(holds("Archive", "<move-2@t>"));
  EXPECT_FALSE(holds("INBOX", "<move-1@t>"));

  auto moved_back = run(Effect::Batch{account, {*find(refresh(), "move-2@t")}, "Moved back.",
                                      {BatchAction::Move{"INBOX"}}})
                        .as<msg::BatchFinished>();
  EXPECT_EQ(moved_back.status, "Moved back.");
  EXPECT_TRUE(holds("INBOX", "<move-2@t>"));
}

TEST_F(EffectsImap, ReplyIsSentAndItsCopyKeptInSent) {
  auto reply = mailer::OutgoingMessage::create({"test@localhost", "Test"}, {{"test@localhost", std::nullopt}},
                                               "Re: Quarterly report", "Looks fine.");
  reply.in_reply_to = "<budget-1@t>";
  reply.references = {"<budget-1@t>"};
  auto sent = run(Effect::SendReply{account, *account.smtp, reply, "key"}).as<msg::ReplySent>();
  EXPECT_EQ(sent.account_id, account.id);
  ASSERT_TRUE(sent.result) << sent.result.error();
  EXPECT_EQ(sent.result->sent_copy_error, std::nullopt);
  EXPECT_TRUE(holds("Sent", "Re: Quarterly report"));
}

TEST_F(EffectsImap, AReplyWhoseSentCopyFailsIsStillReportedAsSent) {
  // The SMTP server takes the message; the IMAP server cannot be reached.
  account.imap.port = 1;
  auto reply = mailer::OutgoingMessage::create({"test@localhost", "Test"}, {{"test@localhost", std::nullopt}},
                                               "Re: nowhere to keep", "Sent anyway.");
  auto sent = run(Effect::SendReply{account, *account.smtp, reply, "key"}).as<msg::ReplySent>();
  ASSERT_TRUE(sent.result) << sent.result.error();
  ASSERT_TRUE(sent.result->sent_copy_error);
  EXPECT_FALSE(sent.result->sent_copy_error->empty());
}

}  // namespace
}  // namespace vandorelle::app_logic::effect
