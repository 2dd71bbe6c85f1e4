// The SMTP client takes the server's name from the certificate's
// subjectAltName only, never from the common name. Against an in-process TLS
// server that only greets: a handshake it sees complete is a certificate the
// client accepted.

#include <gtest/gtest.h>

#include <string>

#include "mailer/builder.hpp"
#include "mailer/smtp.hpp"
#include "tests/support/tls_peer.hpp"
#include "tls/anchors.hpp"

namespace vandorelle::mailer {
namespace {

using core::model::AuthSecret;
using core::model::ConnectionSecurity;
using vandorelle::testing::TestCa;
using vandorelle::testing::TlsPeer;

std::string send_to(const TlsPeer& peer, const std::string& host) {
  auto message = build_message(
      OutgoingMessage::create({"a@localhost", std::nullopt}, {{"b@localhost", std::nullopt}}, "Hi", "Body"));
  EXPECT_TRUE(message);
  const core::model::SmtpConfig settings{host, peer.port(), ConnectionSecurity::Tls, "a",
                                         {"a@localhost", std::nullopt}};
  auto sent = send(settings, AuthSecret{AuthSecret::Password{"pw"}}, *message);
  return sent ? "sent" : sent.error().to_string();
}

TEST(SmtpTlsNames, ACertificateNamingTheHostOnlyInItsCommonNameIsRefused) {
  const TestCa ca;
  tls::replace_anchors_for_testing(ca.pem());
  for (const std::string host : {"localhost", "127.0.0.1"}) {
    const TlsPeer named(ca.issue({}), {.reply = "421 test peer closing\r\n"});
    const std::string accepted = send_to(named, host);
    EXPECT_EQ(named.completed_handshakes(), 1) << host << ": " << accepted;
    EXPECT_EQ(accepted.find("certificate"), std::string::npos) << accepted;

    const TlsPeer unnamed(ca.issue({.common_name = host, .alt_names = std::nullopt}),
                          {.reply = "421 test peer closing\r\n"});
    const std::string refused = send_to(unnamed, host);
    EXPECT_EQ(unnamed.completed_handshakes(), 0) << host << ": " << refused;
    EXPECT_EQ(refused, "smtp error: SSL certificate problem: hostname mismatch") << host;
  }
}

}  // namespace
}  // namespace vandorelle::mailer
