// The SMTP client takes the server's name from the certificate's
// subjectAltName only, never from the common name, and names a refused server
// in the same words as the TLS stream and the HTTPS client. Against an
// in-process TLS server that only greets: a handshake it sees complete is a
// certificate the client accepted.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "mailer/builder.hpp"
#include "mailer/smtp.hpp"
#include "tests/support/tls_peer.hpp"
#include "tls/anchors.hpp"
#include "tls/failure_text.hpp"

namespace vandorelle::mailer {
namespace {

using core::model::AuthSecret;
using core::model::ConnectionSecurity;
using vandorelle::testing::TestCa;
using vandorelle::testing::TlsPeer;

// Runs the SMTP client against a TLS peer that presents a chosen certificate, and compares the
// outcome with an expected text. The peer answers an accepted handshake with this 421 greeting, by
// which an SMTP server declines service, so even a good certificate leads to an error. Success is
// therefore read from the peer's handshake count and not from the result of `send`. Each test
// issues its certificates from its own CA and must install that CA as the anchor before
// connecting.
const std::string kGreeting = "421 test peer closing\r\n";

// Folds both outcomes into one string, so the tests can compare texts without looking at the
// result type.
std::string send_to(const TlsPeer& peer, const std::string& host) {
  auto message = build_message(
      OutgoingMessage::create({"a@localhost", std::nullopt}, {{"b@localhost", std::nullopt}}, "Hi", "Body"));
  EXPECT_TRUE(message);
  const core::model::SmtpConfig settings{host, peer.port(), ConnectionSecurity::Tls, "a",
                                         {"a@localhost", std::nullopt}};
  auto sent = send(settings, AuthSecret{AuthSecret::Password{"pw"}}, *message);
  return sent ? "sent" : sent.error().to_string();
}

// Builds the expected text with `tls::readable`, so only the words and the detail are fixed here,
// not the way they are joined.
std::string refused(std::string_view words, std::string_view detail) {
  return "smtp error: " + tls::readable(words, detail);
}

TEST(SmtpTlsNames, HostNamesComeFromSubjectAltNameOnlyAndFailuresAreNamedInWords) {
  const TestCa ca;
  tls::replace_anchors_for_testing(ca.pem());
  const std::string wrong_name = "the server's certificate is not valid for this server's name";
  // Keyed by the `what` of each certificate case. "handshake" marks the cases the client must
  // accept; any other value is the full error text.
  const std::map<std::string, std::string> outcomes = {
      {"name in subjectAltName", "handshake"},
      {"address in subjectAltName", "handshake"},
      {"name only in the common name", refused(wrong_name, "SSL certificate problem: hostname mismatch")},
      {"address only in the common name", refused(wrong_name, "SSL certificate problem: hostname mismatch")},
      {"another host",
       refused(wrong_name, "SSL: no alternative certificate subject name matches target host name 'localhost'")},
      {"expired", refused("the server's certificate has expired", "SSL certificate problem: certificate has expired")},
      {"self-signed",
       refused("the server's certificate is self-signed", "SSL certificate problem: self-signed certificate")},
      {"from an unknown authority", refused("the server's certificate is not issued by a trusted authority",
                                            "SSL certificate problem: unable to get local issuer certificate")},
  };
  for (const auto& c : testing::certificate_cases(ca)) {
    const TlsPeer peer(c.identity, {.reply = kGreeting});
    const std::string text = send_to(peer, c.host);
    // `at` throws for a case that has no entry, so a case added to the shared list must get its
    // outcome here as well.
    const std::string& expected = outcomes.at(c.what);
    if (expected == "handshake") {
      EXPECT_EQ(peer.completed_handshakes(), 1) << c.what << ": " << text;
      // The send still fails because of the greeting, but the error must not blame the
      // certificate.
      EXPECT_EQ(text.find("certificate"), std::string::npos) << text;
    } else {
      EXPECT_EQ(text, expected) << c.what;
    }
  }
}

TEST(SmtpTlsNames, AnOutdatedVersionAndAPlainTextPortAreNamedAsSuch) {
  const TestCa ca;
  tls::replace_anchors_for_testing(ca.pem());
  // The two texts are the greeting for the TLS cases and the banner for a port that speaks plain
  // SMTP.
  for (const auto& c : testing::refusal_cases(kGreeting, "220 plain SMTP ready\r\n")) {
    // The certificate comes from the installed CA, so the refusal has to stem from the peer's
    // options.
    const TlsPeer peer(ca.issue({}), c.options);
    const std::string text = send_to(peer, "localhost");
    EXPECT_TRUE(text.starts_with("smtp error: " + std::string(c.words) + " (")) << text;
    // The detail only has to occur somewhere in the text, while the words before the bracket are
    // fixed.
    EXPECT_NE(text.find(c.detail), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace vandorelle::mailer
