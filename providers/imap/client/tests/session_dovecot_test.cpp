// The session against the real mail server (run inside with-mailserver):
// plain TCP and implicit TLS, both logins, special-use folders and every
// operation.

#include <gtest/gtest.h>
#include <netdb.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "providers/imap/client/connect.hpp"
#include "providers/imap/client/raw_exchange.hpp"
#include "tls/anchors.hpp"

namespace vandorelle::providers::imap::client {
namespace {

using core::model::AuthSecret;
using core::model::ConnectionSecurity;
using core::model::ImapConfig;
using Kind = core::provider::ProviderError::Kind;

const AuthSecret kPassword{AuthSecret::Password{"testpass"}};

// The variable must be set, because std::atoi can't take the null pointer std::getenv returns for
// a missing one. SetUp skips the test before that can happen for the plain port.
std::uint16_t env_port(const char* name) { return static_cast<std::uint16_t>(std::atoi(std::getenv(name))); }

class DovecotSession : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running, so no test tries to connect without
    // the server.
    if (!std::getenv("VANDORELLE_TEST_IMAP_PORT")) GTEST_SKIP() << "run inside tests/support/with-mailserver";
    std::ifstream ca(std::getenv("VANDORELLE_TEST_CA"));
    std::stringstream pem;
    pem << ca.rdbuf();
    // SetUp runs before each test, so anchors swapped in by one test don't carry over into the
    // next.
    tls::replace_anchors_for_testing(pem.str());
  }

  static ImapConfig plain() { return {"127.0.0.1", env_port("VANDORELLE_TEST_IMAP_PORT"), ConnectionSecurity::None, "test"}; }
  // The host is both the address to connect to and the name the certificate is checked against, so
  // a test can vary the name while it reaches the same server.
  static ImapConfig tls_config(std::string host = "127.0.0.1") {
    return {std::move(host), env_port("VANDORELLE_TEST_IMAPS_PORT"), ConnectionSecurity::Tls, "test"};
  }

  // ASSERT macros need a function that returns void, so a failed connection is recorded with
  // EXPECT and comes back as nullptr. Callers must test the pointer before they use it.
  static SessionPtr open(const ImapConfig& config = plain()) {
    auto session = connect(config, kPassword);
    EXPECT_TRUE(session) << session.error().to_string();
    return session ? std::move(*session) : nullptr;
  }
};

std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

// In a new folder the server numbers messages from 1, so appending message(1), message(2) and so
// on makes n equal to the UID. The tests rely on this to match fetched text to its UID.
std::string message(int n) {
  return "From: a@example.org\r\nTo: test@localhost\r\nSubject: message " + std::to_string(n) +
         "\r\nMessage-ID: <m" + std::to_string(n) + "@example.org>\r\n\r\nBody " + std::to_string(n) + "\r\n";
}

TEST_F(DovecotSession, BothTransportsLogInAndListSpecialUseFolders) {
  // The TLS cases cover both kinds of name in the certificate, an IP address and a DNS name.
  for (const auto& config : {plain(), tls_config(), tls_config("localhost")}) {
    auto session = open(config);
    ASSERT_TRUE(session);
    auto folders = session->list_folders();
    ASSERT_TRUE(folders) << folders.error().to_string();
    // A folder that isn't listed yields "missing", so the failed comparison says so instead of
    // showing a wrong kind.
    auto kind_of = [&](std::string_view name) {
      for (const auto& f : *folders) {
        if (f.name == name) return std::string(to_string(f.kind));
      }
      return std::string("missing");
    };
    EXPECT_EQ(kind_of("INBOX"), "Inbox");
    EXPECT_EQ(kind_of("Sent"), "Sent");
    EXPECT_EQ(kind_of("Trash"), "Trash");
    EXPECT_EQ(kind_of("Virtual/All"), "All");
    EXPECT_EQ(kind_of("Drafts"), "Other");
    EXPECT_EQ(session->hierarchy_delimiter().value(), std::optional<char32_t>(U'/'));
  }
}

TEST_F(DovecotSession, FailedLoginsAreAuthenticationFailures) {
  auto wrong = connect(plain(), AuthSecret{AuthSecret::Password{"wrong"}});
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().kind(), Kind::Auth);
  // Only the start is compared, because the text after "Some(" is the server's own wording.
  EXPECT_TRUE(wrong.error().to_string().starts_with(
      "authentication failed: imap: no response: code: Some(\"AUTHENTICATIONFAILED\"), info: Some("))
      << wrong.error().to_string();
  EXPECT_EQ(wrong.error().to_string().find("wrong"), std::string::npos);  // the password stays out

  // The user is valid and only the token differs from the one accepted in the next test, so the
  // refusal can only be due to the token.
  auto bad_token = connect(tls_config(), AuthSecret{AuthSecret::OAuth2{"test", "test2-oauth-token"}});
  ASSERT_FALSE(bad_token);
  EXPECT_EQ(bad_token.error().kind(), Kind::Auth);
}

TEST_F(DovecotSession, Xoauth2WithTheStaticToken) {
  auto session = connect(tls_config(), AuthSecret{AuthSecret::OAuth2{"test", "test-oauth-token"}});
  ASSERT_TRUE(session) << session.error().to_string();
  // Selecting a folder needs an authenticated session, so this proves more than that the login
  // call returned.
  EXPECT_TRUE((*session)->select("INBOX"));
}

TEST_F(DovecotSession, CertificateIsCheckedAgainstTheAnchorsAndTheName) {
  // The public web roots don't include the test server's CA, so the handshake must fail before any
  // login. That is why the error kind is Io and not Auth.
  tls::replace_anchors_for_testing(std::string(tls::web_pki_roots_pem()));
  auto untrusted = connect(tls_config(), kPassword);
  ASSERT_FALSE(untrusted);
  EXPECT_EQ(untrusted.error().kind(), Kind::Io);
  EXPECT_NE(untrusted.error().to_string().find("certificate verify failed"), std::string::npos)
      << untrusted.error().to_string();
  // Puts the test CA back, so the chain verifies again and the name is the only thing left to be
  // refused.
  SetUp();
  // The certificate names localhost and 127.0.0.1 only; the machine's own
  // name often leads to the loopback too.
  char host[256] = {};
  // gethostname need not terminate a name it cuts short. Passing one byte less keeps the last zero
  // of the array in place.
  gethostname(host, sizeof host - 1);
  addrinfo* found = nullptr;
  if (getaddrinfo(host, nullptr, nullptr, &found) != 0) GTEST_SKIP() << "host name does not resolve";
  const bool loopback = found->ai_family == AF_INET &&
                        reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr.s_addr == htonl(INADDR_LOOPBACK);
  freeaddrinfo(found);
  // "localhost" is in the certificate and would connect, and a name that leads elsewhere would not
  // reach this server, so neither can show a name mismatch.
  if (!loopback || std::string_view(host) == "localhost") GTEST_SKIP() << "host name is not another loopback name";
  auto wrong_name = connect(tls_config(host), kPassword);
  ASSERT_FALSE(wrong_name);
  EXPECT_EQ(wrong_name.error().kind(), Kind::Io);
  EXPECT_NE(wrong_name.error().to_string().find("hostname mismatch"), std::string::npos)
      << wrong_name.error().to_string();
}

TEST_F(DovecotSession, MessagesGoInAndComeOutAgain) {
  auto s = open(tls_config());
  ASSERT_TRUE(s);
  // The space, quotes and backslash make the name unusable as a bare atom, so each command below
  // also tests quoting and escaping.
  const std::string folder = "Proj \"&AOQ-\" \\1";  // names travel in modified UTF-7, as listed
  auto created = s->create(folder);
  ASSERT_TRUE(created) << created.error().to_string();
  // Only message 1 is stored as seen, which gives the flag checks below both values to tell apart.
  for (int n = 1; n <= 3; ++n) ASSERT_TRUE(s->append(folder, bytes(message(n)), n == 1));
  auto pair = s->select(folder);
  ASSERT_TRUE(pair);
  EXPECT_GT(pair->first, 0u);
  // The second value is the next UID to be given out: three messages took 1 to 3, so it is 4.
  EXPECT_EQ(pair->second, 4u);
  EXPECT_EQ(s->uid_search_all(folder), (std::vector<std::uint32_t>{1, 2, 3}));

  // The UIDs are asked for out of order, and the loops below go by the uid in each result, so they
  // don't depend on the order of the replies.
  const std::vector<std::uint32_t> uids = {3, 1};
  auto headers = s->uid_fetch_headers(folder, uids);
  ASSERT_TRUE(headers);
  ASSERT_EQ(headers->size(), 2u);
  for (const auto& h : *headers) {
    EXPECT_EQ(h.seen, h.uid == 1);
    EXPECT_TRUE(h.raw.ends_with("\r\n\r\n"));
    EXPECT_NE(h.raw.find("Subject: message " + std::to_string(h.uid)), std::string::npos);
  }
  auto bodies = s->uid_fetch_bodies(folder, uids);
  ASSERT_TRUE(bodies);
  for (const auto& b : *bodies) EXPECT_EQ(b.raw, message(static_cast<int>(b.uid)));
  // PEEK left the flags alone.
  EXPECT_EQ(s->uid_fetch_flags(folder, std::vector<std::uint32_t>{1, 2, 3}),
            (std::vector<FlagPair>{{1, true}, {2, false}, {3, false}}));

  // One flag is set and the other cleared, so both directions are tested and the expected result
  // is the reverse of the state above.
  ASSERT_TRUE(s->uid_store_seen(folder, 2, true));
  ASSERT_TRUE(s->uid_store_seen(folder, 1, false));
  EXPECT_EQ(s->uid_fetch_flags(folder, std::vector<std::uint32_t>{1, 2}),
            (std::vector<FlagPair>{{1, false}, {2, true}}));
  EXPECT_TRUE(s->uid_store_seen(folder, 99, true));  // no such UID: the server says OK
}

TEST_F(DovecotSession, DeleteRemovesOnlyTheGivenUid) {
  auto s = open();
  ASSERT_TRUE(s);
  const std::string folder = "DeleteOne";
  ASSERT_TRUE(s->create(folder));
  for (int n = 1; n <= 3; ++n) ASSERT_TRUE(s->append(folder, bytes(message(n)), false));
  // Another client flags UID 2 \Deleted without expunging it.
  auto other = RawExchange::open(plain(), kPassword);
  ASSERT_TRUE(other) << other.error().to_string();
  ASSERT_TRUE(other->run("SELECT \"DeleteOne\""));
  ASSERT_TRUE(other->run("UID STORE 2 +FLAGS (\\Deleted)"));

  // A plain EXPUNGE would also remove UID 2, which the other connection has flagged. Finding {1,
  // 2} afterwards shows that the delete was limited to UID 3.
  ASSERT_TRUE(s->uid_delete(folder, 3));
  EXPECT_EQ(s->uid_search_all(folder), (std::vector<std::uint32_t>{1, 2}));
  // Deleting an absent UID succeeds, and it must not sweep up the still flagged UID 2 either.
  EXPECT_TRUE(s->uid_delete(folder, 77));
  EXPECT_EQ(s->uid_search_all(folder), (std::vector<std::uint32_t>{1, 2}));
}

TEST_F(DovecotSession, MoveAndFolderChanges) {
  auto s = open();
  ASSERT_TRUE(s);
  ASSERT_TRUE(s->create("Moves"));
  ASSERT_TRUE(s->append("Moves", bytes(message(1)), false));
  ASSERT_TRUE(s->uid_move("Moves", 1, "Trash"));
  EXPECT_EQ(s->uid_search_all("Moves")->size(), 0u);
  // Other tests or runs may have left mail in Trash, so only its not being empty is checked.
  EXPECT_FALSE(s->uid_search_all("Trash")->empty());
  ASSERT_TRUE(s->append("Moves", bytes(message(2)), false));
  // The second message has UID 2 although the folder was empty, since IMAP doesn't reuse UID 1.
  // The refused move must leave it in place.
  auto refused = s->uid_move("Moves", 2, "No Such Folder");
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().to_string().starts_with("imap: no response: ")) << refused.error().to_string();
  EXPECT_EQ(s->uid_search_all("Moves"), (std::vector<std::uint32_t>{2}));

  EXPECT_TRUE(s->create("Renamed/Child"));
  EXPECT_TRUE(s->rename("Renamed/Child", "Renamed/Grown"));
  EXPECT_TRUE(s->delete_folder("Renamed/Grown"));
  auto again = s->create("Moves");
  ASSERT_FALSE(again);
  EXPECT_TRUE(again.error().to_string().starts_with("imap: no response: code: Some(\"ALREADYEXISTS\")"))
      << again.error().to_string();
}

TEST_F(DovecotSession, FailuresCarryTheServerText) {
  auto s = open();
  ASSERT_TRUE(s);
  auto select = s->select("No Such Folder");
  ASSERT_FALSE(select);
  // The prefix stops inside the server's sentence, so the rest of its wording may vary.
  EXPECT_TRUE(select.error().to_string().starts_with("imap: no response: code: None, info: Some(\"Mailbox doesn't exist"))
      << select.error().to_string();
  // A refused append reports a fixed text without the server's reply, so the whole string can be
  // compared.
  EXPECT_EQ(s->append("No Such Folder", bytes(message(1)), false).error().to_string(),
            "imap: could not append mail to mailbox");
  // The session is still usable after a refused command.
  EXPECT_TRUE(s->select("INBOX"));
}

}  // namespace
}  // namespace vandorelle::providers::imap::client
