/*
 * Checks which addresses to_mailbox() accepts, how it trims them, and the exact text of its
 * errors. The last test covers the texts of MailerError alone, without any parsing.
 */
#include "mailer/address.hpp"

#include <gtest/gtest.h>

namespace vandorelle::mailer {
namespace {

using core::model::EmailAddress;

// The input mixes a space, a tab and a no-break space (U+00A0), so trimming for ASCII white space
// alone would fail. The display name keeps its outer spaces.
TEST(ToMailbox, TrimsTheAddressAndKeepsTheDisplayNameAsGiven) {
  auto m = to_mailbox({" \t ann@corp.example\u00a0 ", " Ann Lee "});
  ASSERT_TRUE(m.has_value()) << m.error().to_string();
  EXPECT_EQ(m->address, "ann@corp.example");
  EXPECT_EQ(m->name, " Ann Lee ");
  EXPECT_EQ(to_mailbox({"ann@corp.example", std::nullopt})->name, std::nullopt);
}

TEST(ToMailbox, AcceptsDotAtomUsersHostNamesAndIpLiterals) {
  for (const char* ok : {"a.b+tag@mail.corp.example", "o'neil@x.example", "x@[127.0.0.1]", "x@[::1]",
                         "weird!#$%&'*/=?^_`{|}~-@a-b.example", "x@localhost"}) {
    EXPECT_TRUE(to_mailbox({ok, std::nullopt}).has_value()) << ok;
  }
}

TEST(ToMailbox, RefusesWithTheReasonAndTheAddressAsStored) {
  struct Case {
    std::string address;
    std::string text;
  };
  // Inputs hold real line breaks and quotes, while the raw strings expect them escaped, as in
  // \r\n; outer spaces and the ë stay as they are. The address with two @ signs is refused for its
  // user, which fits a split at the last @: the part before it holds the line break.
  const Case cases[] = {
      {" nobody ", R"(failed to build message: invalid address " nobody ": Missing domain or user)"},
      {"a b@x.example", R"(failed to build message: invalid address "a b@x.example": Invalid email user)"},
      {"@x.example", R"(failed to build message: invalid address "@x.example": Invalid email user)"},
      {"zoë@x.example", R"(failed to build message: invalid address "zoë@x.example": Invalid email user)"},
      {"a@", R"(failed to build message: invalid address "a@": Invalid email domain)"},
      {"a@-x.example", R"(failed to build message: invalid address "a@-x.example": Invalid email domain)"},
      {"a@x..example", R"(failed to build message: invalid address "a@x..example": Invalid email domain)"},
      {"a@[999.1.1.1]", R"(failed to build message: invalid address "a@[999.1.1.1]": Invalid email domain)"},
      {"a@x.example>\r\nBcc: e@evil.example",
       R"(failed to build message: invalid address "a@x.example>\r\nBcc: e@evil.example": Invalid email user)"},
      {"say \"hi\"\\", R"(failed to build message: invalid address "say \"hi\"\\": Missing domain or user)"},
  };
  for (const auto& c : cases) {
    auto m = to_mailbox({c.address, std::nullopt});
    // Must be an ASSERT, since error() may not be read on a result that holds a value.
    ASSERT_FALSE(m.has_value()) << c.address;
    EXPECT_EQ(m.error().kind(), MailerError::Kind::Build);
    EXPECT_EQ(m.error().to_string(), c.text);
  }
}

TEST(MailerErrorText, EachCaseHasItsDisplayText) {
  // The kind decides the fixed opening words; an attachment error also puts the path before the
  // reason.
  EXPECT_EQ(MailerError::build("x").to_string(), "failed to build message: x");
  EXPECT_EQ(MailerError::attachment("/tmp/a", "No such file").to_string(), "could not read attachment /tmp/a: No such file");
  EXPECT_EQ(MailerError::smtp("Login denied").to_string(), "smtp error: Login denied");
}

}  // namespace
}  // namespace vandorelle::mailer
