// End to end: a message sent over SMTP is read back from the recipient's
// INBOX with the project's IMAP client, identical to what was built.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "mailer/builder.hpp"
#include "mailer/smtp.hpp"
#include "mailer/tests/gmime_view.hpp"
#include "providers/imap/client/connect.hpp"
#include "tls/anchors.hpp"

namespace vandorelle::mailer {
namespace {

using core::model::AuthSecret;
using core::model::ConnectionSecurity;

// Sends a reply over SMTP with STARTTLS as test2 and then logs in over IMAP as test to read it
// back. The anchors must be replaced before sending, since the STARTTLS certificate is checked
// against them. After the fetch the message is found by its Message-ID and compared twice: decoded
// through GMime and as raw text. The test needs a running mail server and is skipped when the mail
// directory is not set.
TEST(SendToInbox, SentMessageArrivesInTheInboxAsBuilt) {
  const char* dir = std::getenv("VANDORELLE_TEST_MAIL_DIR");
  if (!dir) GTEST_SKIP() << "run through tests/support/with-mailserver";
  std::ifstream ca(std::getenv("VANDORELLE_TEST_CA"));
  std::stringstream pem;
  pem << ca.rdbuf();
  tls::replace_anchors_for_testing(pem.str());
  auto port = [](const char* name) { return static_cast<std::uint16_t>(std::atoi(std::getenv(name))); };

  auto m = OutgoingMessage::create({"test2@localhost", "Zoë Two"}, {{"test@localhost", std::nullopt}},
                                   "Rendez-vous à midi", "Bonjour,\nà tout à l'heure.");
  // Set before building, so that the header is part of the built text searched for at the end.
  m.in_reply_to = "<earlier@localhost>";
  auto built = build_message(m);
  ASSERT_TRUE(built.has_value());
  core::model::SmtpConfig smtp{"localhost", port("VANDORELLE_TEST_SMTP_PORT"), ConnectionSecurity::StartTls, "test2",
                               {"test2@localhost", std::nullopt}};
  auto sent = send(smtp, AuthSecret{AuthSecret::Password{"testpass2"}}, *built);
  ASSERT_TRUE(sent.has_value()) << sent.error().to_string();

  core::model::ImapConfig imap{"127.0.0.1", port("VANDORELLE_TEST_IMAP_PORT"), ConnectionSecurity::None, "test"};
  auto session = providers::imap::client::connect(imap, AuthSecret{AuthSecret::Password{"testpass"}});
  ASSERT_TRUE(session.has_value()) << session.error().to_string();
  auto uids = (*session)->uid_search_all("INBOX");
  // The second half is evaluated only if the search succeeded, so an error is never dereferenced.
  ASSERT_TRUE(uids.has_value() && !uids->empty());
  auto fetched = (*session)->uid_fetch_bodies("INBOX", *uids);
  ASSERT_TRUE(fetched.has_value());
  const auto& id = *built->headers.find("Message-ID");
  // INBOX may hold mail from other tests, so the position or number of messages says nothing about
  // this one.
  auto it = std::ranges::find_if(*fetched, [&](const auto& f) { return f.raw.find(id) != std::string::npos; });
  ASSERT_NE(it, fetched->end());
  // Fetching the bodies must not have marked the message as read.
  EXPECT_FALSE(it->seen);
  testing::ParsedMessage parsed(it->raw);
  EXPECT_EQ(parsed.header("Subject"), "Rendez-vous à midi");
  EXPECT_EQ(parsed.header("In-Reply-To"), "<earlier@localhost>");
  // Over IMAP the text keeps the CRLF line ends of the wire, although the body was given with a
  // bare LF.
  EXPECT_EQ(testing::text_of(parsed.parts()[0]), "Bonjour,\r\nà tout à l'heure.");
  // The delivered copy carries the built message unchanged after the server's trace headers.
  EXPECT_NE(it->raw.find(built->to_string()), std::string::npos);
}

}  // namespace
}  // namespace vandorelle::mailer
