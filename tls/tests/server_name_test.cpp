// Which host texts a TLS client accepts as server names, and as which kind.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tls/server_name.hpp"

namespace vandorelle::tls {
namespace {

// Reduces each parse result to one word, so that acceptance and kind are compared in a single
// check.
TEST(ParseServerName, DnsNamesIpLiteralsAndRefusals) {
  struct Case {
    std::string host;
    const char* kind;  // "dns", "ip" or "invalid"
  };
  // The label of 64 letters is one over the limit. The last host contains the two UTF-8 bytes of a
  // non-ASCII letter, and neither is a label character.
  const std::vector<Case> cases = {
      {"imap.example.org", "dns"},   {"localhost", "dns"},         {"mail_1.example.org", "dns"},
      {"example.org.", "dns"},       {"127.0.0.1", "ip"},          {"::1", "ip"},
      {"2001:db8::25", "ip"},        {"", "invalid"},              {"has space", "invalid"},
      {"a..b", "invalid"},           {".example.org", "invalid"},  {"-lead.example.org", "invalid"},
      {std::string(64, 'a') + ".org", "invalid"},                  {"ex\xc3\xa4mple.org", "invalid"},
  };
  for (const auto& c : cases) {
    auto name = parse_server_name(c.host);
    // The failed case is tested first, because an expected without a value must not be
    // dereferenced.
    const char* got = !name ? "invalid" : name->kind == ServerName::Kind::Ip ? "ip" : "dns";
    EXPECT_STREQ(got, c.kind) << c.host;
    if (!name) {
      EXPECT_EQ(name.error(), "invalid dns name");
    }
  }
}

}  // namespace
}  // namespace vandorelle::tls
