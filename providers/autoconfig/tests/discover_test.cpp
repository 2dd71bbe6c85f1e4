/*
 * Runs discover against a local HTTPS peer and DNS server to check which source supplies the
 * settings and where each failure leads. SetUp points the three URL patterns at the peer and the
 * resolver at the test DNS port; the tests place documents with serve and, where order matters,
 * compare the peer's request log. Host names tell the sources apart: those under from-xml.test can
 * only come from a document, the others expected here from SRV records.
 */
#include "providers/autoconfig/discover.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/https_fixture.hpp"

namespace vandorelle::providers::autoconfig {
namespace {

using namespace std::chrono_literals;
using Sec = ConnectionSecurity;
using testing::HttpsPeer;

constexpr std::string_view kDocument = R"(<?xml version="1.0"?>
<clientConfig version="1.1"><emailProvider id="x">
  <incomingServer type="imap"><hostname>imap.from-xml.test</hostname><port>993</port><socketType>SSL</socketType>
  </incomingServer>
  <outgoingServer type="smtp"><hostname>smtp.from-xml.test</hostname><port>465</port><socketType>SSL</socketType>
  </outgoingServer>
</emailProvider></clientConfig>)";

// Values follow the member order of ServerSettings: both hosts, both ports, both securities. The
// socket type SSL reads as Tls.
const ServerSettings kFromXml{"imap.from-xml.test", "smtp.from-xml.test", 993, 465, Sec::Tls, Sec::Tls};

class Discover : public ::testing::Test {
 protected:
  void SetUp() override {
    peer_ = HttpsPeer::from_environment();
    const char* dns = std::getenv("VANDORELLE_TEST_DNS_PORT");
    // GTEST_SKIP returns from SetUp, so the lines below may dereference peer_ and use dns freely.
    if (!peer_ || !dns) GTEST_SKIP() << "needs with-https-server and with-dns-server";
    peer_->trust();
    sources_ = Sources{
        .url_patterns = {peer_->url("/isp/v1.1/{}"), peer_->url("/ac/{}/mail/config-v1.1.xml"),
                         peer_->url("/wk/{}/.well-known/autoconfig/mail/config-v1.1.xml")},
        .resolver = std::string("127.0.0.1:") + dns,
        .timeout = 2s,
    };
    // Empties the log, so that a test comparing it exactly sees its own requests only.
    peer_->take_request_log();
  }

  // The same paths in the same order as url_patterns in SetUp; serve and the log checks rely on an
  // index meaning the same source in both, so change them together.
  static constexpr std::array<std::string_view, 3> kPaths = {
      "/isp/v1.1/{}", "/ac/{}/mail/config-v1.1.xml", "/wk/{}/.well-known/autoconfig/mail/config-v1.1.xml"};

  // Serves `body` as source `index` (0: ISP database, 1: autoconfig host, 2: well-known) of `domain`.
  void serve(size_t index, std::string_view domain, std::string_view body) {
    peer_->put(path(index, domain), body);
  }
  // Fills in the domain as discovery does: path(1, "order.test") is
  // "/ac/order.test/mail/config-v1.1.xml". An index above 2 throws from at().
  static std::string path(size_t index, std::string_view domain) {
    std::string p(kPaths.at(index));
    return p.replace(p.find("{}"), 2, domain);
  }

  std::optional<HttpsPeer> peer_;
  Sources sources_;
};

TEST_F(Discover, AsksTheSourcesInOrderUntilOneYieldsSettings) {
  // Source 0 has nothing for this domain and source 1 a malformed document, so both must be asked
  // and passed over before source 2 answers.
  serve(1, "order.test", "<clientConfig><broken");
  serve(2, "order.test", kDocument);
  EXPECT_EQ(discover("someone@order.test", sources_), kFromXml);
  EXPECT_EQ(peer_->take_request_log(),
            (std::vector<std::string>{path(0, "order.test"), path(1, "order.test"), path(2, "order.test")}));

  // The first source answers at once, so the log, emptied by the check above, must hold a single
  // request even though source 2 has a document as well.
  serve(0, "first.test", kDocument);
  serve(2, "first.test", "<never/>");
  EXPECT_EQ(discover("someone@first.test", sources_), kFromXml);
  EXPECT_EQ(peer_->take_request_log(), std::vector<std::string>{path(0, "first.test")});
}

TEST_F(Discover, UnusableDocumentsFallBackToSrv) {
  // fromxml.test has SRV records; every document on the way must be passed over.
  std::string huge(kDocument);
  // Two MiB of spaces between elements leave the XML well-formed and its settings complete, so
  // size alone can rule this document out.
  huge.insert(huge.find("<emailProvider"), std::string(2 * 1024 * 1024, ' '));
  serve(0, "fromxml.test", huge);
  // Expanded, d would be 10,000 letters: ten in a, times ten in each of b, c and d. The document
  // has no outgoing server either, so it cannot give settings even if the references are read as
  // empty text.
  serve(1, "fromxml.test",
        R"(<?xml version="1.0"?><!DOCTYPE c [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">
           <!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;"><!ENTITY d "&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;">]>
           <clientConfig><incomingServer type="imap"><hostname>&d;</hostname><port>993</port></incomingServer>
           </clientConfig>)");
  // Well-formed, but without an SMTP server, so read_document gives nothing.
  serve(2, "fromxml.test",
        R"(<clientConfig><incomingServer type="imap"><hostname>imap.partial.test</hostname><port>993</port>
           </incomingServer></clientConfig>)");
  EXPECT_EQ(discover("a@fromxml.test", sources_),
            (ServerSettings{"imap.srv.fromxml.test", "smtp.srv.fromxml.test", 993, 587, Sec::Tls, Sec::StartTls}));
}

TEST_F(Discover, TransportFailuresMoveOnToTheNextSource) {
  // Each pattern fails in its own way: no answer within the 2 s time-out, a redirect to plain
  // HTTP, and status 500. Two of them carry the domain as a query, since their paths do not depend
  // on it.
  sources_.url_patterns = {peer_->url("/__hang?{}"),
                           peer_->url("/__redirect?to=") + peer_->plain_url("/wk/{}/.well-known/autoconfig/mail/config-v1.1.xml"),
                           peer_->url("/__status/500?{}")};
  serve(2, "fromxml.test", kDocument);  // reachable only through the refused plain-http redirect
  // Had the redirect been followed, the host would be imap.from-xml.test.
  EXPECT_EQ(discover("a@fromxml.test", sources_)->imap_host, "imap.srv.fromxml.test");
}

TEST_F(Discover, SrvFallbackPicksLowestPriorityAndSecurityByPort) {
  // No case serves a document, so settings come from SRV records, where port 465 gives Tls and 587
  // StartTls. One service without the other is not enough, as imaponly.test shows. NotFound names
  // the display form, trimmed and lower-cased but still in Unicode, while the lookup itself uses
  // the ASCII form, hence the xn-- hosts for BÜCHER.test.
  const struct {
    std::string_view address;
    std::expected<ServerSettings, DiscoveryError> expected;
  } cases[] = {
      {"a@both.test", ServerSettings{"imap-a.both.test", "smtp.both.test", 993, 465, Sec::Tls, Sec::Tls}},
      {"a@starttls.test",
       ServerSettings{"imap.starttls.test", "smtp.starttls.test", 993, 587, Sec::Tls, Sec::StartTls}},
      {"a@imaponly.test", std::unexpected(DiscoveryError::not_found("imaponly.test"))},
      {"a@notoffered.test", std::unexpected(DiscoveryError::not_found("notoffered.test"))},
      {" x@NoWhere.TEST ", std::unexpected(DiscoveryError::not_found("nowhere.test"))},
      {"x@BÜCHER.test",
       ServerSettings{"imap.xn--bcher-kva.test", "smtp.xn--bcher-kva.test", 993, 587, Sec::Tls, Sec::StartTls}},
      {"x@Bücher.nowhere.test", std::unexpected(DiscoveryError::not_found("bücher.nowhere.test"))},
      {"not an address", std::unexpected(DiscoveryError::invalid_address("not an address"))},
  };
  for (const auto& c : cases) EXPECT_EQ(discover(c.address, sources_), c.expected) << c.address;
  EXPECT_EQ(DiscoveryError::not_found("nowhere.test").text(), "no autoconfig found for 'nowhere.test'");
}

TEST_F(Discover, DeadResolverEndsInNotFound) {
  // Nothing is expected to answer DNS on port 1. both.test does have SRV records, as the test
  // above shows, so NotFound here comes from the resolver's failure and not from missing records.
  sources_.resolver = "127.0.0.1:1";
  EXPECT_EQ(discover("a@both.test", sources_), std::unexpected(DiscoveryError::not_found("both.test")));
}

}  // namespace
}  // namespace vandorelle::providers::autoconfig
