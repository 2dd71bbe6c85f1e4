// The TLS stream against an in-process server: which certificates pass, and
// the words a failed handshake is reported in.

#include "tls/tls_stream.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tests/support/tls_peer.hpp"
#include "tls/anchors.hpp"
#include "tls/failure_text.hpp"

namespace vandorelle::tls {
namespace {

using testing::TestCa;
using testing::TlsPeer;

// "ok", or the handshake's error text.
std::string connect(const TlsPeer& peer, const std::string& host) {
  // Always dials the loopback address; the host is only the name to verify, so a case can ask for
  // any host without a lookup.
  auto tcp = connect_tcp("127.0.0.1", peer.port(), Clock::now() + std::chrono::seconds(20));
  if (!tcp) return tcp.error().text;
  // The parsed name is dereferenced unchecked, so the host must be one that parse_server_name
  // accepts.
  auto stream = handshake(std::move(*tcp), *parse_server_name(host));
  return stream ? "ok" : stream.error().text;
}

std::string failed(std::string_view words, std::string_view detail) {
  // With "hostname mismatch" as detail, the text ends in "(certificate verify failed: hostname
  // mismatch)".
  return "TLS handshake failed: " + readable(words, std::string("certificate verify failed: ") + std::string(detail));
}

TEST(TlsStream, NamesComeFromSubjectAltNameOnlyAndFailuresAreNamedInWords) {
  const TestCa ca;
  // The replacement holds for the whole process, so each test installs its own CA before it
  // connects.
  replace_anchors_for_testing(ca.pem());
  const std::string wrong_name = "the server's certificate is not valid for this server's name";
  // Keyed by the name of the case; at() throws for a case without an entry, so a new one cannot go
  // unchecked.
  const std::map<std::string, std::string> outcomes = {
      {"name in subjectAltName", "ok"},
      {"address in subjectAltName", "ok"},
      {"name only in the common name", failed(wrong_name, "hostname mismatch")},
      {"address only in the common name", failed(wrong_name, "IP address mismatch")},
      {"another host", failed(wrong_name, "hostname mismatch")},
      {"expired", failed("the server's certificate has expired", "certificate has expired")},
      {"self-signed", failed("the server's certificate is self-signed", "self-signed certificate")},
      {"from an unknown authority", failed("the server's certificate is not issued by a trusted authority",
                                           "unable to get local issuer certificate")},
  };
  for (const auto& c : testing::certificate_cases(ca)) {
    const TlsPeer peer(c.identity);
    EXPECT_EQ(connect(peer, c.host), outcomes.at(c.what)) << c.what;
  }
}

TEST(TlsStream, AnOutdatedVersionAndAPlainTextPortAreNamedAsSuch) {
  const TestCa ca;
  replace_anchors_for_testing(ca.pem());
  for (const auto& c : testing::refusal_cases("", "* OK plain IMAP ready\r\n")) {
    // The certificate comes from the anchored CA with the default names and validity, which leaves
    // the version or the missing TLS as the reason for refusal.
    const TlsPeer peer(ca.issue({}), c.options);
    const std::string text = connect(peer, "localhost");
    // Only the opening words and a piece of the detail are compared, not the whole text as in the
    // certificate test.
    EXPECT_TRUE(text.starts_with("TLS handshake failed: " + std::string(c.words) + " (")) << text;
    EXPECT_NE(text.find(c.detail), std::string::npos) << text;
    // Zero shows that the client broke off during the handshake, not after completing it.
    EXPECT_EQ(peer.completed_handshakes(), 0);
  }
}

}  // namespace
}  // namespace vandorelle::tls
