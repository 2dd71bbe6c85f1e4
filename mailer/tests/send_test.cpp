// Sending over SMTP: against the project's mail server (STARTTLS with the
// test CA, plain TCP, PLAIN/LOGIN and XOAUTH2, delivery into Dovecot) and a
// scripted fake for servers without STARTTLS, without AUTH, with chosen
// mechanisms, or with TLS from the first byte.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "mailer/builder.hpp"
#include "mailer/smtp.hpp"
#include "mailer/tests/gmime_view.hpp"
#include "mailer/tests/smtp_peer.hpp"
#include "tls/anchors.hpp"

namespace vandorelle::mailer {
namespace {

using core::model::AuthSecret;
using core::model::ConnectionSecurity;
using core::model::SmtpConfig;
using testing::FakeSmtpServer;

// Sends built messages and judges the result from the outside: the returned error, the server's
// log of accepted mail, the Maildir files and the fake server's transcript. SendTest reads the
// mail directory and port from the environment before each test, and its helpers supply settings,
// a message and views of what arrived. Tests against the real server compare its log before and
// after a refusal. Tests against the fake pass its port to `server()` and read the transcript once
// `send` has returned.
std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

AuthSecret password(std::string pw) { return {AuthSecret::Password{std::move(pw)}}; }
AuthSecret token(std::string user, std::string tok) { return {AuthSecret::OAuth2{std::move(user), std::move(tok)}}; }

class SendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* dir = std::getenv("VANDORELLE_TEST_MAIL_DIR");
    const char* port = std::getenv("VANDORELLE_TEST_SMTP_PORT");
    // A skip in SetUp also keeps the test body from running, so the bodies can rely on both
    // values.
    if (!dir || !port) GTEST_SKIP() << "run through tests/support/with-mailserver";
    mail_dir_ = dir;
    smtp_port_ = static_cast<std::uint16_t>(std::atoi(port));
    // SetUp runs before each test, so the test CA is put back even after a test that has replaced
    // the anchors.
    tls::replace_anchors_for_testing(slurp(std::getenv("VANDORELLE_TEST_CA")));
  }

  // Port 0 stands for the real mail server; tests with a fake pass its port instead.
  SmtpConfig server(ConnectionSecurity security, std::uint16_t port = 0) const {
    return {"127.0.0.1", port ? port : smtp_port_, security, "test", {"test@localhost", std::nullopt}};
  }

  BuiltMessage message(std::string to = "test2@localhost", std::string subject = "Hello over SMTP") const {
    auto m = OutgoingMessage::create({"test@localhost", "Test Sender"}, {{std::move(to), std::nullopt}},
                                     std::move(subject), "Body line\nsecond line é");
    auto built = build_message(m);
    // A fatal ASSERT cannot be used in a function that returns a value. The failure is recorded
    // here and the caller goes on with an empty message.
    EXPECT_TRUE(built.has_value());
    return built.value_or(BuiltMessage{});
  }

  // The log holds one line per accepted message. A file that cannot be opened counts as 0, so
  // comparisons also work before the first delivery.
  std::size_t accepted_count() const {
    std::ifstream in(mail_dir_ / "smtp/accepted.jsonl");
    std::size_t n = 0;
    for (std::string line; std::getline(in, line);) ++n;
    return n;
  }

  std::string last_accepted() const {
    std::ifstream in(mail_dir_ / "smtp/accepted.jsonl");
    std::string line, last;
    while (std::getline(in, line)) last = line;
    return last;
  }

  // The raw message in `user`'s INBOX whose Message-ID is `id`, or "".
  std::string delivered(const std::string& user, const std::string& id) const {
    // A Maildir keeps fresh mail in `new` and moves it to `cur` once a mail client has picked it
    // up, so both are searched.
    for (const char* sub : {"new", "cur"}) {
      auto dir = mail_dir_ / "mail" / user / "Maildir" / sub;
      if (!std::filesystem::exists(dir)) continue;
      for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        auto raw = slurp(entry.path());
        // The id is looked for in the whole file, not just in the Message-ID header, so a reply
        // that names it would match too.
        if (raw.find(id) != std::string::npos) return raw;
      }
    }
    return "";
  }

  std::filesystem::path mail_dir_;
  std::uint16_t smtp_port_ = 0;
};

TEST_F(SendTest, StartTlsWithPasswordDeliversEveryRecipient) {
  auto m = OutgoingMessage::create({"test@localhost", "Test Sender"}, {{"test2@localhost", std::nullopt}},
                                   "Lunch? ☕", "Body line\nsecond line é");
  // The sender is also the Cc recipient, which gives two mailboxes to check after a single send.
  m.cc = {{"test@localhost", std::nullopt}};
  auto built = build_message(m);
  ASSERT_TRUE(built.has_value());
  auto sent = send(server(ConnectionSecurity::StartTls), password("testpass"), *built);
  ASSERT_TRUE(sent.has_value()) << sent.error().to_string();

  EXPECT_NE(last_accepted().find(R"("auth": "test")"), std::string::npos) << last_accepted();
  // The Message-ID singles out this message among mail that other tests have left in the same
  // mailboxes.
  auto id = *built->headers.find("Message-ID");
  for (const char* user : {"test", "test2"}) {
    auto raw = delivered(user, id);
    // The check must come before parsing, since `delivered` returns an empty string when nothing
    // matches.
    ASSERT_FALSE(raw.empty()) << user;
    testing::ParsedMessage parsed(raw);
    EXPECT_EQ(parsed.header("Subject"), "Lunch? ☕");
    EXPECT_EQ(testing::text_of(parsed.parts()[0]), "Body line\nsecond line é");  // Maildir keeps LF
  }
}

TEST_F(SendTest, PlainTcpWithXoauth2) {
  auto built = message();
  // The token travels without TLS here, so this case covers the login mechanism apart from the
  // STARTTLS upgrade.
  auto sent = send(server(ConnectionSecurity::None), token("test", "test-oauth-token"), built);
  ASSERT_TRUE(sent.has_value()) << sent.error().to_string();
  EXPECT_NE(last_accepted().find(R"("auth": "test")"), std::string::npos);
  EXPECT_FALSE(delivered("test2", *built.headers.find("Message-ID")).empty());
}

TEST_F(SendTest, ServerRefusalsAreSmtpErrorsAndNothingIsAccepted) {
  struct Case {
    const char* name;
    SmtpConfig settings;
    AuthSecret secret;
    std::string to;
    std::string expected_part;
  };
  // The second row uses a token made out for another user, so a wrong pairing of user and token
  // has to fail like a wrong password. The third gets past the login and is refused at the
  // recipient.
  const Case cases[] = {
      {"wrong password", server(ConnectionSecurity::StartTls), password("wrong"), "test2@localhost",
       "smtp error: the server refused: 535"},
      {"foreign token", server(ConnectionSecurity::None), token("test", "test2-oauth-token"), "test2@localhost",
       "smtp error: the server refused: 535"},
      {"unknown recipient", server(ConnectionSecurity::StartTls), password("testpass"), "nobody@localhost",
       "smtp error: the server refused: 550 5.1.1 No such user here"},
      {"implicit TLS to a plain port", server(ConnectionSecurity::Tls), password("testpass"), "test2@localhost", ""},
  };
  for (const auto& c : cases) {
    // The count is taken anew for each row, because the log is shared with the other tests and
    // keeps growing.
    auto before = accepted_count();
    auto sent = send(c.settings, c.secret, message(c.to));
    // This has to be fatal, as the lines below read the error, which exists only after a failed
    // send.
    ASSERT_FALSE(sent.has_value()) << c.name;
    EXPECT_EQ(sent.error().kind(), MailerError::Kind::Smtp) << c.name;
    EXPECT_TRUE(sent.error().to_string().starts_with("smtp error: ")) << c.name;
    EXPECT_NE(sent.error().to_string().find(c.expected_part), std::string::npos) << sent.error().to_string();
    EXPECT_EQ(accepted_count(), before) << c.name;
  }
}

TEST_F(SendTest, CertificateOutsideTheAnchorsIsRefused) {
  // The public web roots do not include the test CA, so the same server that other tests reach
  // over STARTTLS must now fail verification.
  tls::replace_anchors_for_testing(std::string(tls::web_pki_roots_pem()));
  auto before = accepted_count();
  auto sent = send(server(ConnectionSecurity::StartTls), password("testpass"), message());
  ASSERT_FALSE(sent.has_value());
  EXPECT_EQ(sent.error().kind(), MailerError::Kind::Smtp);
  EXPECT_EQ(accepted_count(), before);
}

TEST_F(SendTest, HostThatIsNoTlsServerNameFailsBeforeConnecting) {
  for (auto security : {ConnectionSecurity::StartTls, ConnectionSecurity::Tls}) {
    auto settings = server(security);
    // A space cannot occur in a host name. The exact text compared below shows that the failure is
    // about the name and not about a lookup or connection.
    settings.host = "mail server.example";
    auto sent = send(settings, password("testpass"), message());
    ASSERT_FALSE(sent.has_value());
    EXPECT_EQ(sent.error().to_string(), R"(smtp error: invalid server name for TLS: "mail server.example")");
  }
}

// Scripted servers: what the client says, and what it must never say.
TEST_F(SendTest, ClientFollowsTheServersOffer) {
  struct Case {
    const char* name;
    FakeSmtpServer::Options server;
    ConnectionSecurity security;
    AuthSecret secret;
    bool succeeds;
    std::vector<std::string> said;      // in this order
    std::vector<std::string> not_said;  // anywhere
  };
  // A mechanism must be offered by the server and fit the secret: a token is not sent by PLAIN or
  // LOGIN, and a password prefers PLAIN even when LOGIN is listed first. In the first two rows the
  // client leaves after EHLO without AUTH, MAIL or QUIT.
  const Case cases[] = {
      {"STARTTLS required but not offered", {{"AUTH PLAIN LOGIN"}}, ConnectionSecurity::StartTls,
       password("secret-pw"), false, {"C: EHLO [127.0.0.1]"}, {"C: AUTH", "C: MAIL", "C: QUIT"}},
      {"no AUTH offered", {{"8BITMIME"}}, ConnectionSecurity::None, password("secret-pw"), false,
       {"C: EHLO [127.0.0.1]"}, {"C: AUTH", "C: MAIL", "C: QUIT"}},
      {"token but only PLAIN and LOGIN", {{"AUTH PLAIN LOGIN"}}, ConnectionSecurity::None, token("test", "tok"), false,
       {"C: EHLO"}, {"C: AUTH", "C: MAIL"}},
      {"LOGIN only", {{"AUTH LOGIN"}}, ConnectionSecurity::None, password("secret-pw"), true,
       {"C: AUTH LOGIN", "C: MAIL FROM:<test@localhost>", "C: RCPT TO:<test2@localhost>", "C: DATA", "C: QUIT"},
       {"C: AUTH PLAIN"}},
      {"PLAIN before LOGIN", {{"AUTH LOGIN PLAIN"}}, ConnectionSecurity::None, password("secret-pw"), true,
       {"C: AUTH PLAIN", "C: MAIL FROM"}, {"C: AUTH LOGIN"}},
      {"XOAUTH2", {{"AUTH PLAIN OAUTHBEARER XOAUTH2"}}, ConnectionSecurity::None, token("test", "tok"), true,
       {"C: AUTH XOAUTH2", "C: MAIL FROM"}, {"C: AUTH PLAIN", "C: AUTH OAUTHBEARER"}},
      {"STARTTLS upgrade before AUTH", {{"STARTTLS", "AUTH PLAIN"}}, ConnectionSecurity::StartTls,
       password("secret-pw"), true, {"C: EHLO [127.0.0.1]", "C: STARTTLS", "C: EHLO [127.0.0.1]", "C: AUTH PLAIN"},
       {}},
      {"TLS from the first byte", {{"AUTH PLAIN"}, true}, ConnectionSecurity::Tls, password("secret-pw"), true,
       {"C: EHLO [127.0.0.1]", "C: AUTH PLAIN", "D: ", "C: QUIT"}, {"C: STARTTLS"}},
  };
  for (const auto& c : cases) {
    // Each row gets its own process and log, so one row's transcript cannot satisfy or break
    // another's.
    FakeSmtpServer fake(c.server);
    auto sent = send(server(c.security, fake.port()), c.secret, message());
    EXPECT_EQ(sent.has_value(), c.succeeds) << c.name << ": " << (sent ? "sent" : sent.error().to_string());
    auto transcript = fake.transcript();
    // `at` moves past each match, so the expected lines must appear in the listed order. In the
    // STARTTLS row the second EHLO is found only after the STARTTLS line, which proves that the
    // client greets again once the channel is encrypted.
    std::size_t at = 0;
    for (const auto& s : c.said) {
      auto found = transcript.find(s, at);
      ASSERT_NE(found, std::string::npos) << c.name << ": missing " << s << "\n" << transcript;
      at = found + s.size();
    }
    // This search starts at the beginning of the transcript, so a forbidden line counts wherever
    // it was said.
    for (const auto& s : c.not_said) EXPECT_EQ(transcript.find(s), std::string::npos) << c.name << ": " << s;
  }
}

// What the server lacks is named in the program's own words.
TEST_F(SendTest, MissingOffersAreNamedInTheError) {
  struct Case {
    FakeSmtpServer::Options server;
    ConnectionSecurity security;
    std::string error;
  };
  // The whole error text is compared, so a change of wording in the client has to be repeated
  // here.
  const Case cases[] = {
      {{{"SIZE 1000000"}}, ConnectionSecurity::None, "smtp error: the server offers no authentication mechanism"},
      {{{"AUTH PLAIN LOGIN"}},
       ConnectionSecurity::StartTls,
       "smtp error: the server does not offer STARTTLS on this port; connection refused for safety (STARTTLS not "
       "supported.)"},
  };
  for (const auto& c : cases) {
    FakeSmtpServer fake(c.server);
    auto sent = send(server(c.security, fake.port()), password("pw"), message());
    ASSERT_FALSE(sent.has_value());
    EXPECT_EQ(sent.error().to_string(), c.error);
  }
}

TEST_F(SendTest, TheWireCarriesTheFormattedMessageUnchanged) {
  FakeSmtpServer fake({{"AUTH PLAIN"}});
  auto built = message();
  ASSERT_TRUE(send(server(ConnectionSecurity::None, fake.port()), password("pw"), built).has_value());
  auto transcript = fake.transcript();
  // The fake logs the message data as one line, with line ends written as escapes, so the first
  // real newline ends the entry.
  auto data_line = transcript.substr(transcript.find("D: "));
  data_line = data_line.substr(0, data_line.find('\n'));
  std::string expected;
  // The built message is put into the form of a Python bytes literal: a CRLF becomes the four
  // characters \r\n, and an apostrophe gets a backslash. The comparison then covers headers and
  // body together.
  for (char ch : built.to_string()) {
    if (ch == '\r') expected += "\\r";
    else if (ch == '\n') expected += "\\n";
    else if (ch == '\'') expected += "\\'";
    else expected += ch;
  }
  EXPECT_EQ(data_line, "D: b'" + expected + "'");
}

}  // namespace
}  // namespace vandorelle::mailer
