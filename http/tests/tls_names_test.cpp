// Certificate names and readable TLS failures of the HTTPS client, against an
// in-process server whose certificates come from a throw-away test CA.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "http/client.hpp"
#include "tests/support/tls_peer.hpp"
#include "tls/anchors.hpp"
#include "tls/failure_text.hpp"

namespace vandorelle::http {
namespace {

using testing::TestCa;
using testing::TlsPeer;

const std::string kOk = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";

// "ok", or the error text.
std::string get(const TlsPeer& peer, const std::string& host) {
  auto response = fetch(Request{.url = "https://" + host + ":" + std::to_string(peer.port()) + "/",
                                .timeout = std::chrono::seconds(20)});
  if (!response) return response.error().message;
  return response->body;
}

TEST(HttpsNames, HostNamesComeFromSubjectAltNameOnlyAndFailuresAreNamedInWords) {
  const TestCa ca;
  tls::replace_anchors_for_testing(ca.pem());
  const auto wrong_name = [](std::string_view detail) {
    return tls::readable("the server's certificate is not valid for this server's name", detail);
  };
  const std::map<std::string, std::string> outcomes = {
      {"name in subjectAltName", "ok"},
      {"address in subjectAltName", "ok"},
      {"name only in the common name", wrong_name("SSL certificate problem: hostname mismatch")},
      {"address only in the common name", wrong_name("SSL certificate problem: hostname mismatch")},
      {"another host", wrong_name("SSL: no alternative certificate subject name matches target host name 'localhost'")},
      {"expired",
       tls::readable("the server's certificate has expired", "SSL certificate problem: certificate has expired")},
      {"self-signed",
       tls::readable("the server's certificate is self-signed", "SSL certificate problem: self-signed certificate")},
      {"from an unknown authority",
       tls::readable("the server's certificate is not issued by a trusted authority",
                     "SSL certificate problem: unable to get local issuer certificate")},
  };
  for (const auto& c : testing::certificate_cases(ca)) {
    const TlsPeer peer(c.identity, {.reply = kOk});
    EXPECT_EQ(get(peer, c.host), outcomes.at(c.what)) << c.what;
  }
}

TEST(HttpsNames, AnOutdatedVersionAndAPlainTextPortAreNamedAsSuch) {
  const TestCa ca;
  tls::replace_anchors_for_testing(ca.pem());
  for (const auto& c : testing::refusal_cases(kOk, "HTTP/1.1 400 Bad Request\r\nConnection: close\r\n\r\n")) {
    const TlsPeer peer(ca.issue({}), c.options);
    const std::string text = get(peer, "localhost");
    EXPECT_TRUE(text.starts_with(std::string(c.words) + " (")) << text;
    EXPECT_NE(text.find(c.detail), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace vandorelle::http
