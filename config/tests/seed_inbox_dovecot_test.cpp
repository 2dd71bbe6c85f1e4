// Seeding a real INBOX on the project's mail server.
#include <gtest/gtest.h>

#include <cstdlib>

#include "config/seed_inbox.hpp"

namespace vandorelle::config::seed_inbox {
namespace {

using core::model::AuthSecret;
using core::model::ConnectionSecurity;
using core::model::ImapConfig;
namespace imap = providers::imap::client;

// Runs the seeding against a live IMAP server on the loopback address, and skips when the
// environment does not name one.
class SeedDovecotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* dir = std::getenv("VANDORELLE_TEST_MAIL_DIR");
    const char* port = std::getenv("VANDORELLE_TEST_IMAP_PORT");
    if (!dir || !port) GTEST_SKIP() << "run through tests/support/with-mailserver";
    config_ = {"127.0.0.1", static_cast<std::uint16_t>(std::atoi(port)), ConnectionSecurity::None, "test"};
  }

  // Opens a new session on each call, so the result is what the server holds and not what a
  // seeding session remembers. EXPECT is used with early returns because ASSERT needs a function
  // returning void.
  std::vector<imap::FetchedMessage> inbox() const {
    auto session = imap::connect(config_, AuthSecret{AuthSecret::Password{"testpass"}});
    EXPECT_TRUE(session.has_value()) << session.error().to_string();
    if (!session) return {};
    auto uids = (*session)->uid_search_all("INBOX");
    EXPECT_TRUE(uids.has_value());
    // An empty mailbox returns here, before a fetch with an empty UID list.
    if (!uids || uids->empty()) return {};
    auto fetched = (*session)->uid_fetch_bodies("INBOX", *uids);
    EXPECT_TRUE(fetched.has_value());
    return fetched.value_or(std::vector<imap::FetchedMessage>{});
  }

  ImapConfig config_;
};

// Needs an INBOX that is empty at the start, since exactly eight messages are expected. The second
// seeding finds those eight and must add none.
TEST_F(SeedDovecotTest, FillsAnEmptyInboxOnceWithUnreadSamples) {
  const core::model::EmailAddress me{"test@localhost", std::nullopt};
  seed_test_inbox(config_, "testpass", me);
  auto messages = inbox();
  auto samples = fixtures(me);
  ASSERT_EQ(messages.size(), 8u);
  for (std::size_t i = 0; i < messages.size(); ++i) {
    EXPECT_FALSE(messages[i].seen);
    EXPECT_NE(messages[i].raw.find("Subject: " + samples[i].subject + "\r\n"), std::string::npos) << i;
  }
  seed_test_inbox(config_, "testpass", me);
  EXPECT_EQ(inbox().size(), 8u);
}

// Compares with the count taken beforehand, so the result does not depend on whether another test
// has already filled the INBOX.
TEST_F(SeedDovecotTest, WrongPasswordAppendsNothing) {
  // After every attempt is refused the seeding gives up without touching the INBOX.
  auto before = inbox().size();
  seed_test_inbox(config_, "not-the-password", {"test@localhost", std::nullopt});
  EXPECT_EQ(inbox().size(), before);
}

}  // namespace
}  // namespace vandorelle::config::seed_inbox
