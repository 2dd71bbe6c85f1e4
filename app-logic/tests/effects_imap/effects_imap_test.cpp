// Effects carried out against the test mail server: a full refresh, a
// search of what it cached, a batch move seen from another client, a reply
// delivered over SMTP whose copy lands in Sent, attachments saved and
// opened, folder operations, the seen flag, and bodies fetched on demand
// and in the back-fill.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>

#include "app-logic/effect/run.hpp"
#include "app-logic/tests/effect_desktop_fake.hpp"
#include "app-logic/tests/support/fakes.hpp"
#include "app-logic/tests/support/mailbox.hpp"
#include "core/datetime.hpp"
#include "tests/support/mail_server_client.hpp"
#include "tests/support/temp_dir.hpp"

namespace vandorelle::app_logic::effect {
namespace {

namespace msg = state::msg;

using Saved = msg::SavedOutcome;
using Text = std::optional<std::string>;
using vandorelle::testing::test_mail;

// A mail with a fixed date, for tests where its age plays no part; those that depend on age use
// `days_ago`.
std::string mail(const std::string& id, const std::string& subject, const std::string& body) {
  return test_mail(id, "Anna <anna@example.org>", subject, "Tue, 1 Jul 2025 10:00:00 +0000", body);
}

// The Date header of the moment `days` days ago.
std::string days_ago(int days) {
  // English names are spelled out because mail dates need them whatever the locale. Months count
  // from 1, so July, month 7, reads `kMonths[6]`.
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // Goes back by whole days of 86,400 seconds in UTC, which is why the zone can be written as a
  // constant +0000. `days_ago(1)` is this time of day yesterday.
  const auto c = core::civil_from_unix(core::DateTime::now_utc().unix_seconds - std::int64_t{days} * 86'400);
  return fmt::format("{} {} {} {:02}:{:02}:{:02} +0000", c.day, kMonths[c.month - 1], c.year, c.hour, c.minute,
                     c.second);
}

// A mail of today with the attachment "report.bin" holding the bytes 0, 1, 2.
std::string with_attachment(const std::string& id) {
  // The body is already split into parts by the boundary B, which the header passed last must name
  // too. The base64 text AAEC decodes to the three bytes 00 01 02.
  return test_mail(id, "Anna <anna@example.org>", "Report", days_ago(0),
                   "--B\r\nContent-Type: text/plain\r\n\r\nsee attached\r\n--B\r\n"
                   "Content-Type: application/octet-stream; name=report.bin\r\n"
                   "Content-Disposition: attachment; filename=report.bin\r\n"
                   "Content-Transfer-Encoding: base64\r\n\r\nAAEC\r\n--B--",
                   "Content-Type: multipart/mixed; boundary=B\r\n");
}

// Binary mode and stream-buffer iterators keep every byte, zero bytes included. A file that cannot
// be opened reads as an empty string.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs each effect as the program would, then looks at the server through the separate client it
// inherits from, so a test does not rely on the effect's own answer alone.
class EffectsImap : public ::testing::Test, protected vandorelle::testing::MailServerClient {
 protected:
  void SetUp() override {
    // Without the server the tests are skipped, not failed. The skip also returns from the setup,
    // so nothing below tries to connect.
    if (!vandorelle::testing::mail_server_running()) GTEST_SKIP() << "run inside tests/support/with-mailserver";
    ASSERT_NO_FATAL_FAILURE(use_test_server(data.path(), *secrets));
  }

  state::Message run(Effect e) { return run_effect(std::move(e), services); }

  // Loads the account and flattens its conversations into one list of messages. A failed load is
  // recorded as a test failure but does not stop the test: the list is then empty, so callers must
  // check what `find` returns before using it.
  std::vector<core::model::Message> refresh() {
    auto loaded = run(Effect::LoadAccount{account, progress});
    const auto& result = loaded.as<msg::AccountLoaded>().result;
    // The message after << is evaluated only when the check fails, so `error()` is not called on a
    // successful result.
    EXPECT_TRUE(result) << result.error().message;
    std::vector<core::model::Message> all;
    for (const auto& c : result.value_or(std::vector<core::model::Conversation>{})) {
      all.insert(all.end(), c.messages.begin(), c.messages.end());
    }
    return all;
  }
  // The attachment of a mail just delivered with `with_attachment`, as
  // cached; a message without id when it did not arrive.
  effects::AttachmentTarget attachment_on_server(const std::string& id) {
    append("INBOX", with_attachment(id));
    const auto all = refresh();
    const auto* m = find(all, id);
    return {account, m ? *m : core::model::Message{}, "report.bin", 0};
  }
  // The pointer leads into `all`, so the vector must outlive it; null means no message has that
  // id.
  static const core::model::Message* find(const std::vector<core::model::Message>& all, const std::string& id) {
    auto it = std::ranges::find_if(all, [&](const auto& m) { return m.id == id; });
    return it == all.end() ? nullptr : &*it;
  }

  vandorelle::testing::TempDir data;
  std::shared_ptr<app_logic::testing::MemorySecretStore> secrets =
      std::make_shared<app_logic::testing::MemorySecretStore>();
  // Shared with `services` below, so a test scripts the answers and reads the records on the very
  // object the effects call. It must be declared before `services`, which is initialised from it.
  std::shared_ptr<testing::FakeDesktop> desktop = std::make_shared<testing::FakeDesktop>();
  Services services{secrets, desktop};
  core::sync_progress::SyncProgress progress = core::sync_progress::make();
};

TEST_F(EffectsImap, RefreshLoadsTheServerAndSearchFindsWhatWasCached) {
  append("INBOX", mail("budget-1@t", "Quarterly budget", "numbers inside"));
  append("INBOX", mail("lunch-1@t", "Lunch", "see you at noon"));
  auto all = refresh();
  ASSERT_TRUE(find(all, "budget-1@t"));
  EXPECT_EQ(find(all, "budget-1@t")->subject, "Quarterly budget");
  ASSERT_TRUE(find(all, "lunch-1@t"));
  // A lower bound, since other tests deliver to the same mailbox. Whatever the total, `done` must
  // have reached it when the load ends.
  EXPECT_GE(progress->total.load(), 2u);
  EXPECT_EQ(progress->done.load(), progress->total.load());

  auto cached = run(Effect::LoadCachedAccount{account}).as<msg::CachedAccountLoaded>();
  ASSERT_TRUE(cached.result) << cached.result.error();
  EXPECT_FALSE(cached.result->empty());

  // The query is only the start of a word in "Quarterly budget", so it must match by prefix. The
  // generation 3 comes back unchanged, which ties the answer to the search that asked for it.
  auto found = run(Effect::Search{account, "budg", 3}).as<msg::SearchResults>();
  EXPECT_EQ(found.generation, 3u);
  EXPECT_EQ(found.account_id, account.id);
  ASSERT_TRUE(found.result) << found.result.error();
  EXPECT_EQ(*found.result, std::vector<std::string>{"budget-1@t"});
}

// Told the cache version of the lists the state holds, a refresh that wrote
// nothing answers that nothing changed instead of every message again.
TEST_F(EffectsImap, ARefreshToldTheListsVersionAnswersUnchangedWhenNothingWasWritten) {
  append("INBOX", mail("steady-1@t", "Steady", "still here"));
  auto first = run(Effect::LoadAccount{account, progress}).as<msg::AccountLoaded>();
  ASSERT_TRUE(first.result) << first.result.error().message;
  // Without a version here the later comparisons could pass with both sides empty.
  ASSERT_TRUE(first.cache_version);
  EXPECT_FALSE(first.unchanged);
  EXPECT_FALSE(first.result->empty());

  // Hands back the version just received. Nothing was delivered in between, so the answer must be
  // `unchanged` with an empty list; the empty list then means "keep what you have", not "the
  // mailbox is empty".
  auto again = run(Effect::LoadAccount{account, progress, {}, first.cache_version}).as<msg::AccountLoaded>();
  ASSERT_TRUE(again.result) << again.result.error().message;
  EXPECT_TRUE(again.unchanged);
  EXPECT_TRUE(again.result->empty());
  EXPECT_EQ(again.cache_version, first.cache_version);
  // The cached load at start tells the version it read, for the first
  // refresh to be compared with.
  auto cached = run(Effect::LoadCachedAccount{account}).as<msg::CachedAccountLoaded>();
  ASSERT_TRUE(cached.result) << cached.result.error();
  EXPECT_EQ(cached.cache_version, first.cache_version);
}

TEST_F(EffectsImap, WrongPasswordIsAnExpiredSignIn) {
  // Put in the store before the load, so the server is reached but refuses the sign-in. That must
  // be told apart from other failures by `auth_expired`.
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
  // A copy of a real message under an id the cache does not know, so moving it fails. It stands
  // between the two good ones to show that a failure does not stop the rest of the batch.
  core::model::Message ghost = *find(all, "move-1@t");
  ghost.id = "never-cached@t";
  std::vector<core::model::Message> targets = {*find(all, "move-1@t"), ghost, *find(all, "move-2@t")};

  auto done = run(Effect::Batch{account, targets, "Moved.", {BatchAction::Move{"Archive"}}}).as<msg::BatchFinished>();
  EXPECT_EQ(done.account_id, account.id);
  EXPECT_TRUE(done.status.starts_with("Failed to move a message: ")) << done.status;
  // Three targets with one failure: the status gives the error and then " (2 of 3 done)".
  EXPECT_TRUE(done.status.ends_with(" (2 of 3 done)")) << done.status;
  EXPECT_TRUE(holds("Archive", "<move-1@t>"));
  EXPECT_TRUE(holds("Archive", "<move-2@t>"));
  // Gone from INBOX as well as present in Archive, so it was moved and not copied.
  EXPECT_FALSE(holds("INBOX", "<move-1@t>"));

  // Refreshes again to get the message as it is after the first move. With every target done, the
  // status is just the text passed in, with no count added.
  auto moved_back = run(Effect::Batch{account, {*find(refresh(), "move-2@t")}, "Moved back.",
                                      {BatchAction::Move{"INBOX"}}})
                        .as<msg::BatchFinished>();
  EXPECT_EQ(moved_back.status, "Moved back.");
  EXPECT_TRUE(holds("INBOX", "<move-2@t>"));
}

// Sender and recipient are the same test user, so no second mailbox is needed.
TEST_F(EffectsImap, ReplyIsSentAndItsCopyKeptInSent) {
  auto reply = mailer::OutgoingMessage::create({"test@localhost", "Test"}, {{"test@localhost", std::nullopt}},
                                               "Re: Quarterly report", "Looks fine.");
  reply.in_reply_to = "<budget-1@t>";
  reply.references = {"<budget-1@t>"};
  auto sent = run(Effect::SendReply{account, *account.smtp, reply, "key"}).as<msg::ReplySent>();
  EXPECT_EQ(sent.account_id, account.id);
  ASSERT_TRUE(sent.result) << sent.result.error();
  EXPECT_EQ(sent.result->sent_copy_error, std::nullopt);
  // Looks for the subject, where other tests pass a message id they chose themselves.
  EXPECT_TRUE(holds("Sent", "Re: Quarterly report"));
}

TEST_F(EffectsImap, AReplyWhoseSentCopyFailsIsStillReportedAsSent) {
  // The SMTP server takes the message; the IMAP server cannot be reached.
  account.imap.port = 1;
  auto reply = mailer::OutgoingMessage::create({"test@localhost", "Test"}, {{"test@localhost", std::nullopt}},
                                               "Re: nowhere to keep", "Sent anyway.");
  auto sent = run(Effect::SendReply{account, *account.smtp, reply, "key"}).as<msg::ReplySent>();
  ASSERT_TRUE(sent.result) << sent.result.error();
  // Delivery and keeping the copy are reported apart: the result is a success because the mail
  // went out, and the failed copy is told in `sent_copy_error`. Reporting the whole as failed
  // would invite sending the mail twice.
  ASSERT_TRUE(sent.result->sent_copy_error);
  EXPECT_FALSE(sent.result->sent_copy_error->empty());
}

TEST_F(EffectsImap, AnAttachmentIsSavedWhereTheUserChose) {
  // One effect is run three times, with only the desktop's scripted answer changing in between.
  // The check below stops the test if the mail did not arrive, as the target then has an empty id.
  const Effect::SaveAttachment save{attachment_on_server("save-1@t")};
  ASSERT_FALSE(save.message.id.empty());

  // `save_to` is still unset, which is the answer of a cancelled dialog. It is no error: the
  // outcome is a success that holds no text.
  EXPECT_EQ(run(save).as<msg::AttachmentSaved>().result, Saved(Text()));  // the dialog cancelled
  EXPECT_EQ(desktop->suggested, std::vector<std::string>{"report.bin"});
  const auto chosen = data.path() / "kept as.bin";
  desktop->save_to = chosen.string();
  EXPECT_EQ(run(save).as<msg::AttachmentSaved>().result, Saved(Text("Saved report.bin.")));
  // The length 3 is needed because the expected bytes begin with zero; without it the string would
  // end there and be empty.
  EXPECT_EQ(slurp(chosen), std::string("\0\1\2", 3));

  // The folder in the chosen path does not exist, so the dialog succeeds but writing the file
  // fails.
  desktop->save_to = (data.path() / "no such folder" / "x.bin").string();
  auto failed = run(save).as<msg::AttachmentSaved>().result;
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().starts_with("Could not save attachment: ")) << failed.error();
}

TEST_F(EffectsImap, AnAttachmentIsOpenedFromATemporaryCopy) {
  const Effect::OpenAttachment open{attachment_on_server("open-1@t")};
  ASSERT_FALSE(open.message.id.empty());

  EXPECT_EQ(run(open).as<msg::AttachmentOpened>().error, std::nullopt);
  ASSERT_EQ(desktop->opened.size(), 1u);
  // The path the desktop was asked to open shows where the temporary copy lies; it must keep the
  // attachment's own name and bytes.
  const std::filesystem::path copy = desktop->opened[0];
  EXPECT_EQ(copy.filename(), "report.bin");
  EXPECT_EQ(slurp(copy), std::string("\0\1\2", 3));

  // The fake desktop records a path before it returns its scripted error, so this failed attempt
  // still counts as the second entry in `opened`.
  desktop->open_error = "no application for it";
  EXPECT_EQ(run(open).as<msg::AttachmentOpened>().error, "Could not open attachment: no application for it");

  // A file where the copy's folder goes: the copy cannot be written.
  std::filesystem::remove_all(copy.parent_path());
  // Writes a plain file under the folder's name, so no folder can be made there.
  std::ofstream(copy.parent_path()) << "x";
  auto unwritten = run(open).as<msg::AttachmentOpened>().error;
  // Removed before the assertions, so a failing one does not leave the blocking file behind for
  // later runs.
  std::filesystem::remove(copy.parent_path());
  ASSERT_TRUE(unwritten);
  EXPECT_TRUE(unwritten->starts_with("Could not save attachment: ")) << *unwritten;
  EXPECT_EQ(desktop->opened.size(), 2u);  // nothing opened without its copy
}

TEST_F(EffectsImap, FolderOperationsReachTheServer) {
  // Runs one folder operation, checks that the answer names the account, and returns its result
  // for the caller to judge.
  auto done = [&](FolderOp op) {
    auto finished = run(Effect::Folder{account, std::move(op)}).as<msg::FolderOpFinished>();
    EXPECT_EQ(finished.account_id, account.id);
    return finished.result;
  };
  // Asks the server and not the effect's answer. Counting exactly one also catches a folder listed
  // twice.
  auto has = [&](const std::string& name) { return std::ranges::count(folders(), name) == 1; };
  ASSERT_TRUE(done({FolderOp::Create{"Projects"}}));
  EXPECT_TRUE(has("Projects"));
  ASSERT_TRUE(done({FolderOp::Rename{"Projects", "Plans"}}));
  EXPECT_TRUE(has("Plans"));
  EXPECT_FALSE(has("Projects"));
  ASSERT_TRUE(done({FolderOp::Delete{"Plans"}}));
  EXPECT_FALSE(has("Plans"));
  // The folder is already gone, so this deletion must come back as a failure.
  EXPECT_FALSE(done({FolderOp::Delete{"Plans"}}));
}

TEST_F(EffectsImap, TheSeenFlagIsSetAndClearedOnTheServer) {
  append("INBOX", mail("seen-1@t", "Seen", "x"));
  const auto all = refresh();
  const auto* m = find(all, "seen-1@t");
  ASSERT_TRUE(m);
  // Checks the starting point, so that the flag found set afterwards was set by the effect.
  ASSERT_EQ(seen_in("INBOX", "<seen-1@t>"), false);
  EXPECT_TRUE(run(Effect::SetSeen{account, *m, true}).as<msg::SeenStateSaved>().result);
  EXPECT_EQ(seen_in("INBOX", "<seen-1@t>"), true);
  EXPECT_TRUE(run(Effect::SetSeen{account, *m, false}).as<msg::SeenStateSaved>().result);
  EXPECT_EQ(seen_in("INBOX", "<seen-1@t>"), false);
}

TEST_F(EffectsImap, BodiesAreFetchedOnDemand) {
  append("INBOX", mail("body-1@t", "Body", "the text of it"));
  const auto all = refresh();
  const auto* m = find(all, "body-1@t");
  ASSERT_TRUE(m);
  auto fetched = run(Effect::FetchBodies{account, {*m}}).as<msg::BodiesFetched>();
  EXPECT_EQ(fetched.account_id, account.id);
  EXPECT_EQ(fetched.error, std::nullopt);
  ASSERT_EQ(fetched.messages.size(), 1u);
  EXPECT_EQ(fetched.messages.front().id, "body-1@t");
  // The body ends in a line break that the delivered text did not have, so the comparison includes
  // it.
  EXPECT_EQ(fetched.messages.front().body_text, "the text of it\r\n");
  // `body_deferred` must be cleared along with the text being filled in, as it marks a message
  // whose body is still to be fetched.
  EXPECT_FALSE(fetched.messages.front().body_deferred);
}

// Offline (the server's port closed), opening a conversation shows at once
// every body the store holds; only the one never fetched waits, and says it
// could not be fetched. Through the program's state, as a click opens it.
TEST_F(EffectsImap, OfflineTheStoredBodiesAreShownAndOnlyTheMissingOneWaits) {
  const std::string from = "Olga <olga@example.org>";
  append("INBOX", test_mail("offline-1@t", from, "Kept", "Tue, 1 Jul 2025 10:00:00 +0000", "kept here"));
  append("INBOX", test_mail("offline-2@t", from, "Never read", "Tue, 1 Jul 2025 11:00:00 +0000", "not yet"));
  // This answer is kept from before any body is fetched and is later given to the app. The app's
  // list therefore predates the fetch below, and the text of offline-1 has to come from the store.
  auto loaded = run(Effect::LoadAccount{account, progress});
  const auto all = refresh();
  ASSERT_TRUE(find(all, "offline-1@t") && find(all, "offline-2@t"));
  ASSERT_EQ(run(Effect::FetchBodies{account, {*find(all, "offline-1@t")}}).as<msg::BodiesFetched>().error,
            std::nullopt);

  // Only the copy loses its server; `account` itself could still reach it. The app is started with
  // the copy, so the effects it produces fail to connect.
  core::model::Account offline = account;
  offline.imap.port = 1;
  app_logic::testing::Booted app({offline});
  app.send(std::move(loaded));
  auto effects = app.send(msg::SelectConversation{app_logic::testing::row_with(*app.state, "offline-1@t")});
  // Selecting the conversation yields effects and does not run them. The test picks out the body
  // fetch, runs it, and sends the failed answer back to the state, as the program would.
  auto fetch = std::ranges::find_if(effects, [](const auto& e) { return e.template is<Effect::FetchBodies>(); });
  ASSERT_NE(fetch, effects.end());
  auto answer = run(std::move(*fetch));
  ASSERT_TRUE(answer.as<msg::BodiesFetched>().error);
  app.send(std::move(answer));

  EXPECT_TRUE(app.state->status.starts_with("Failed to load message body: ")) << app.state->status;
  std::map<std::string, std::pair<std::string, bool>> shown;  // id → (body, not fetched)
  const auto open = app.state->selected_conv();
  ASSERT_TRUE(open);
  for (const auto& m : open->messages) {
    shown[m.id] = {m.body_deferred ? "" : m.body_text, app.state->body_not_fetched(m)};
  }
  // An id missing from the map would read as an empty body with `false`, which matches neither
  // expectation, so both messages must be in the open conversation.
  EXPECT_EQ(shown["offline-1@t"], std::pair(std::string("kept here\r\n"), false));
  EXPECT_EQ(shown["offline-2@t"], std::pair(std::string(), true));
}

// On the server's second user, whose mailbox no other test fills: what the
// back-fill may fetch is known exactly.
class EffectsImapBackfill : public EffectsImap {
 protected:
  // Replaces the base setup instead of calling it, since that one would sign in as the first user;
  // the server check is therefore repeated here.
  void SetUp() override {
    if (!vandorelle::testing::mail_server_running()) GTEST_SKIP() << "run inside tests/support/with-mailserver";
    ASSERT_NO_FATAL_FAILURE(use_test_server(data.path(), *secrets, User::Second));
    services.backfill_pause = std::chrono::milliseconds(0);
  }
};

TEST_F(EffectsImapBackfill, BatchesOfTwentyFiveWithinTheRetentionWindow) {
  // With a window of 30 days, mails from yesterday are inside and the one 40 days old is outside.
  account.retention = core::model::RetentionWindow::Days30;
  // One more than a batch of 25, so the first run must stop short and leave exactly one for the
  // second.
  for (int i = 0; i < 26; ++i) {
    append("INBOX", test_mail("fill-" + std::to_string(i) + "@t", "Anna <anna@example.org>", "Fill", days_ago(1), "x"));
  }
  append("INBOX", test_mail("fill-old@t", "Anna <anna@example.org>", "Old", days_ago(40), "x"));
  const auto all = refresh();
  // The old mail must be known to the cache too; otherwise its absence from the back-fill would
  // prove nothing about the retention window.
  ASSERT_TRUE(find(all, "fill-25@t") && find(all, "fill-old@t"));

  auto first = run(Effect::Backfill{account}).as<msg::BackfillFetched>();
  EXPECT_EQ(first.account_id, account.id);
  ASSERT_TRUE(first.result) << first.result.error();
  EXPECT_EQ(first.result->first.size(), 25u);
  // The second value tells whether more is left to fetch: true after 25 of 26, and false once the
  // last one is done, although the old mail still lacks its body.
  EXPECT_TRUE(first.result->second);
  auto second = run(Effect::Backfill{account}).as<msg::BackfillFetched>().result;
  ASSERT_TRUE(second) << second.error();
  ASSERT_EQ(second->first.size(), 1u);  // the old one stays without its body
  EXPECT_NE(second->first[0].id, "fill-old@t");
  EXPECT_FALSE(second->second);
}

}  // namespace
}  // namespace vandorelle::app_logic::effect
