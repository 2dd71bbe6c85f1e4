// A reply to a conversation, built with the composer's rules, goes out over
// SMTP; its copy is stored in Sent through the account's provider, and the
// recipient finds it threaded in the INBOX.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "app-logic/accounts/provider_for.hpp"
#include "app-logic/state/reply.hpp"
#include "app-logic/tests/support/fakes.hpp"
#include "mailer/builder.hpp"
#include "mailer/smtp.hpp"
#include "providers/imap/client/connect.hpp"
#include "tests/support/temp_dir.hpp"
#include "tls/anchors.hpp"

namespace vandorelle::app_logic::testing {
namespace {

using core::model::AuthSecret;
using core::model::ConnectionSecurity;
using core::model::EmailAddress;

// The variable has to be set, since getenv gives a null pointer otherwise and atoi cannot read
// one. The test reaches this only after its skip check.
std::uint16_t port(const char* name) { return static_cast<std::uint16_t>(std::atoi(std::getenv(name))); }

core::model::ImapConfig imap_of(std::string user) {
  return {"127.0.0.1", port("VANDORELLE_TEST_IMAP_PORT"), ConnectionSecurity::None, std::move(user)};
}

// The message whose raw text holds `needle`, as the user `user` sees `folder`.
std::optional<providers::imap::client::FetchedMessage> find_in(const std::string& user, const std::string& password,
                                                               const std::string& folder, const std::string& needle) {
  // Logs in anew for each search, as the user named, so the same helper can look at the sender's
  // and the recipient's mailbox.
  auto session = providers::imap::client::connect(imap_of(user), AuthSecret{AuthSecret::Password{password}});
  // Text after << is built only if the check fails, so error() is not called on a session that did
  // connect.
  EXPECT_TRUE(session.has_value()) << session.error().to_string();
  if (!session) return std::nullopt;
  auto uids = (*session)->uid_search_all(folder);
  // An empty folder returns here, before a fetch with no message numbers is sent.
  if (!uids || uids->empty()) return std::nullopt;
  auto fetched = (*session)->uid_fetch_bodies(folder, *uids);
  if (!fetched) return std::nullopt;
  auto it = std::ranges::find_if(*fetched, [&](const auto& f) { return f.raw.find(needle) != std::string::npos; });
  if (it == fetched->end()) return std::nullopt;
  // Returned as a copy, because the fetched list ends with this function.
  return *it;
}

TEST(ReplySend, ReplyReachesSentAndTheRecipientsInbox) {
  // The ports, the certificate and the two mailboxes come from the script named here; a plain run
  // without it is reported as skipped, not failed.
  if (!std::getenv("VANDORELLE_TEST_MAIL_DIR")) GTEST_SKIP() << "run through tests/support/with-mailserver";
  // The data folder named by the environment variable set next. The object has to live until the
  // end of the test, since the folder is in use until then.
  vandorelle::testing::TempDir data;
  ::setenv("VANDORELLE_DATA_DIR", data.path().c_str(), 1);
  std::ifstream ca(std::getenv("VANDORELLE_TEST_CA"));
  std::stringstream pem;
  pem << ca.rdbuf();
  // Has to come before mailer::send, which connects with STARTTLS and needs the test server's
  // authority among the anchors.
  tls::replace_anchors_for_testing(pem.str());

  // test2 answers a conversation in which test wrote last.
  EmailAddress me{"test2@localhost", std::nullopt};
  auto account = core::model::Account::create("Two", {me}, imap_of("test2"));
  account.smtp = core::model::SmtpConfig{"localhost", port("VANDORELLE_TEST_SMTP_PORT"), ConnectionSecurity::StartTls,
                                         "test2", me};
  auto secrets = std::make_shared<MemorySecretStore>();
  // The provider gets its password from this store, under the account's id, while the SMTP call
  // below is handed the password directly.
  ASSERT_TRUE(secrets->set(account.id, SecretKind::Imap, "testpass2"));

  core::model::Message mine;
  mine.id = "<start@localhost>";
  mine.from = me;
  mine.from_me = true;
  mine.subject = "Lunch plans";
  core::model::Message theirs;
  theirs.id = "thread-1@localhost";
  theirs.from = {"test@localhost", "Test One"};
  // Already carries a reply prefix, in capitals. The delivered subject is checked to be the same,
  // so no second prefix may be put in front.
  theirs.subject = "RE: Lunch plans";
  // Their message comes last, so the reply answers it and not the first one, which is marked as
  // the user's own.
  std::vector<core::model::Message> messages{mine, theirs};
  std::vector<EmailAddress> participants{{"test@localhost", std::nullopt}};

  auto [to, cc] = state::reply::reply_recipients(participants, messages);
  auto reply = state::reply::build_reply(account.smtp->from, to, cc, messages, "Noon works.\nSee you", {});
  auto built = mailer::build_message(reply);
  ASSERT_TRUE(built.has_value()) << built.error().to_string();
  // Sends the same built message that is stored in Sent below, so both copies share one Message-ID
  // and can be found by it.
  auto sent = mailer::send(*account.smtp, AuthSecret{AuthSecret::Password{"testpass2"}}, *built);
  ASSERT_TRUE(sent.has_value()) << sent.error().to_string();

  auto provider = state::accounts::provider_for(account, secrets, core::sync_progress::make());
  ASSERT_TRUE(provider.has_value()) << provider.error();
  auto appended = (*provider)->append_to_sent(built->formatted());
  ASSERT_TRUE(appended.has_value()) << appended.error().to_string();

  const std::string message_id = *built->headers.find("Message-ID");
  auto copy = find_in("test2", "testpass2", "Sent", message_id);
  ASSERT_TRUE(copy.has_value()) << "no copy in Sent";
  EXPECT_TRUE(copy->seen);
  // Looks for the built text within the stored copy instead of comparing the two whole, so extra
  // lines around it do not matter.
  EXPECT_NE(copy->raw.find(built->to_string()), std::string::npos);

  auto delivered = find_in("test", "testpass", "INBOX", message_id);
  ASSERT_TRUE(delivered.has_value()) << "not delivered";
  EXPECT_FALSE(delivered->seen);
  EXPECT_NE(delivered->raw.find("Subject: RE: Lunch plans\r\n"), std::string::npos);
  // The id is written without angle brackets in the model and has to gain them in the header. The
  // ending \r\n in these checks also makes sure that nothing follows the id, in References as
  // well.
  EXPECT_NE(delivered->raw.find("In-Reply-To: <thread-1@localhost>\r\n"), std::string::npos);
  EXPECT_NE(delivered->raw.find("References: <thread-1@localhost>\r\n"), std::string::npos);
  EXPECT_NE(delivered->raw.find("To: test@localhost\r\n"), std::string::npos);
  // The body was given with a bare \n and has to arrive with the CRLF line ending that mail uses.
  EXPECT_NE(delivered->raw.find("Noon works.\r\nSee you"), std::string::npos);
  ::unsetenv("VANDORELLE_DATA_DIR");
}

}  // namespace
}  // namespace vandorelle::app_logic::testing
