/*
 * Checks the value types of the model, from addresses and accounts to UUIDs and timestamps, and
 * the texts of provider errors. Much of it fixes what comparison means: which differences between
 * two values count and which are ignored. Ids and icons of created accounts are random, so those
 * tests check properties and not exact values.
 */
#include <gtest/gtest.h>

#include <set>

#include "core/model.hpp"
#include "core/provider.hpp"

namespace vandorelle::core::model {
namespace {

EmailAddress addr(std::string a, std::optional<std::string> name = std::nullopt) {
  return EmailAddress{std::move(a), std::move(name)};
}

TEST(EmailAddressEquality, FoldsAsciiCaseAndSurroundingWhiteSpaceOnly) {
  struct Case {
    std::string a, b;
    bool equal;
  };
  // Trimming covers Unicode white space such as U+00A0 and U+3000, while a space inside the
  // address still counts.
  const Case cases[] = {
      {" Anna@Example.ORG ", "anna@example.org", true},
      {"\u00a0anna@example.org\u3000", "anna@example.org", true},
      {"J\u00c9r\u00f4me@example.org", "j\u00e9r\u00f4me@example.org", false},  // non-ASCII keeps case
      {"anna@example.org", "anna@example.org.", false},
      {"anna @example.org", "anna@example.org", false},
      {"", "", true},
      {"  \t ", "", true},
  };
  for (const auto& c : cases) {
    // Only the left side has a name, so the equal rows also show that the display name takes no
    // part in the comparison.
    EXPECT_EQ(addr(c.a, "Anna") == addr(c.b), c.equal) << c.a << " vs " << c.b;
  }
}

TEST(Account, CreateGivesDefaultsAndIndependentIds) {
  ImapConfig imap{"imap.example.org", 993, ConnectionSecurity::Tls, "anna"};
  Account a = Account::create("Work", {addr("anna@example.org")}, imap);
  Account b = Account::create("Work", {addr("anna@example.org")}, imap);
  EXPECT_NE(a.id, b.id);
  EXPECT_FALSE(a.smtp.has_value());
  EXPECT_EQ(a.auth, AuthMethod::password());
  EXPECT_EQ(a.retention, RetentionWindow::Days7);
  EXPECT_EQ(a.bubble_width_pct, 85);
  // The version is the high half of byte 6 and the variant the top two bits of byte 8: 0x4F >> 4
  // is 4, and 0x8A & 0xC0 is 0x80.
  EXPECT_EQ(a.id.bytes()[6] >> 4, 4);           // version 4
  EXPECT_EQ(a.id.bytes()[8] & 0xC0, 0x80);      // RFC 4122 variant
  EXPECT_EQ(a.id.to_string().size(), 36u);
}

TEST(Account, IconsAreDrawnIndependentlyOfTheId) {
  std::set<Icon> seen;
  // Passes once each icon has turned up. With uniform draws from 20 icons, a given one would be
  // missed with probability 0.95^400, about 1 in 10^9; a much longer kAllIcons would need more
  // rounds.
  for (int i = 0; i < 400; ++i) seen.insert(Account::create("x", {}, {}).icon);
  EXPECT_EQ(seen.size(), kAllIcons.size());
}

TEST(Message, CopyIsDeep) {
  Message m;
  m.id = "a@b";
  m.to = {addr("x@y")};
  m.attachments = {Attachment{"f.txt", "text/plain", 3}};
  Message copy = m;
  // Changes a nested string, a vector's length and a plain string; a member shared between the
  // copies would show up in m.
  copy.to[0].address = "changed";
  copy.attachments.push_back({});
  copy.subject = "s";
  EXPECT_EQ(m.to[0].address, "x@y");
  EXPECT_EQ(m.attachments.size(), 1u);
  EXPECT_EQ(m.subject, "");
}

TEST(Uuid, ParsesEveryTextForm) {
  const std::string canonical = "67e55044-10b1-426f-9247-bb680e5fe0c8";
  for (std::string text : {canonical, std::string("67E55044-10B1-426F-9247-BB680E5FE0C8"),
                           std::string("67e5504410b1426f9247bb680e5fe0c8"), "{" + canonical + "}",
                           "urn:uuid:" + canonical}) {
    auto parsed = Uuid::parse(text);
    ASSERT_TRUE(parsed) << text << ": " << parsed.error();
    EXPECT_EQ(parsed->to_string(), canonical);
  }
  // The last entry has 36 characters like a valid id, but its hyphens are misplaced.
  for (std::string bad : {"", "67e55044", "67e55044-10b1-426f-9247-bb680e5fe0cz", "67e5504410b1-426f-9247-bb680e5fe0c8a"}) {
    EXPECT_FALSE(Uuid::parse(bad)) << bad;
  }
}

TEST(DateTime, Rfc3339RoundTripsAndComparesInstants) {
  auto a = DateTime::parse_rfc3339("2026-12-14T10:30:00+01:00");
  auto b = DateTime::parse_rfc3339("2026-12-14T09:30:00Z");
  ASSERT_TRUE(a && b);
  // Equality compares instants, 10:30 at +01:00 being 09:30 UTC, yet each value keeps its own
  // offset for output.
  EXPECT_EQ(*a, *b);
  EXPECT_EQ(a->to_rfc3339(), "2026-12-14T10:30:00+01:00");
  EXPECT_EQ(b->to_rfc3339(), "2026-12-14T09:30:00+00:00");
  auto c = DateTime::parse_rfc3339("1969-12-31T23:59:59.25-05:30");
  ASSERT_TRUE(c);
  EXPECT_EQ(c->to_rfc3339(), "1969-12-31T23:59:59.250-05:30");
  EXPECT_LT(*c, *b);
  // A day that does not exist is refused, and so is a time without an offset, which names no
  // instant.
  EXPECT_FALSE(DateTime::parse_rfc3339("2026-02-30T00:00:00Z"));
  EXPECT_FALSE(DateTime::parse_rfc3339("2026-12-14T09:30:00"));
  EXPECT_EQ(DateTime::from_unix(0).to_rfc3339_utc_micros(), "1970-01-01T00:00:00.000000Z");
}

}  // namespace
}  // namespace vandorelle::core::model

namespace vandorelle::core::provider {
namespace {

TEST(ProviderError, DisplayTexts) {
  EXPECT_EQ(ProviderError::store_not_found("x").to_string(), "mail store not found: x");
  EXPECT_EQ(ProviderError::message_not_found("id#3").to_string(),
            "the message could not be located in the store: id#3");
  EXPECT_EQ(ProviderError::unsupported("x").to_string(), "operation not supported by this provider: x");
  EXPECT_EQ(ProviderError::io("Connection refused (os error 111)").to_string(),
            "I/O error: Connection refused (os error 111)");
  EXPECT_EQ(ProviderError::auth("imap: bad").to_string(), "authentication failed: imap: bad");
  // The kinds above put a fixed prefix before the detail; other() shows it unchanged, so its text
  // has to make sense alone.
  EXPECT_EQ(ProviderError::other("imap: connection closed before greeting").to_string(),
            "imap: connection closed before greeting");
}

}  // namespace
}  // namespace vandorelle::core::provider
