/*
 * Checks how accounts and e-mail addresses are written as JSON and read back. Account texts go
 * through json_reader::parse and then read_account; the other direction is to_json followed by
 * dump. Address tests call the compact writers and the from_text readers directly. Shared helpers
 * supply a minimal account text, into which a test splices the part it cares about, and a fully
 * populated account for round trips. The error tables compare position as well as wording, so a
 * change in either makes them fail.
 */
#include "core/json_form.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>

namespace vandorelle::core::json_form {
namespace {

using model::AuthMethod;
using model::ConnectionSecurity;
using model::Icon;
using model::ImapConfig;
using model::OAuthProvider;
using model::RetentionWindow;
using model::SmtpConfig;

constexpr const char* kId = "6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b";
constexpr const char* kImap = R"({"host":"imap.example.org","port":993,"security":"Tls","username":"anna"})";

// An account object with the required keys, `extra` spliced in before the end.
std::string account_text(const std::string& extra = "") {
  // `extra` follows the imap object directly, so it must be empty or start with a comma, as in
  // `,"smtp":null`. Naming a key that is already present, such as icon, produces a duplicate,
  // which the error table relies on.
  return std::string(R"({"id":")") + kId + R"(","display_name":"Work","icon":"Owl","own_addresses":[],"imap":)" +
         kImap + extra + "}";
}

std::expected<Account, JsonError> account_from(const std::string& text) {
  auto value = json_reader::parse(text);
  if (!value) return std::unexpected(value.error());
  return read_account(*value);
}

// Picks values that a lossy writer or reader would disturb: quotes, a newline and non-ASCII
// letters, a leading space and capitals in an address, a backslash, the highest 16-bit port. Auth,
// retention and width differ from the reader's defaults, so a key lost on the way shows up as a
// mismatch.
Account full_account() {
  Account a;
  a.id = *Uuid::parse(kId);
  a.display_name = "Büro \"Nord\"\n\u00e9";
  a.icon = Icon::Bear;
  a.own_addresses = {{" Anna@Example.org", std::nullopt}, {"a@b.c", "Anna \\ B"}};
  a.smtp = SmtpConfig{"smtp.example.org", 465, ConnectionSecurity::None, "anna", {"anna@example.org", "Anna"}};
  a.imap = ImapConfig{"imap.example.org", 65535, ConnectionSecurity::StartTls, "anna"};
  a.auth = AuthMethod::oauth2(OAuthProvider::Google);
  a.retention = RetentionWindow::AllTime;
  a.bubble_width_pct = 0;
  return a;
}

// Address equality ignores ASCII case, outer white space and the display name, so the own
// addresses are compared again as plain strings.
void expect_identical(const Account& a, const Account& b) {
  EXPECT_TRUE(model::same_account(a, b));
  ASSERT_EQ(a.own_addresses.size(), b.own_addresses.size());
  for (std::size_t i = 0; i < a.own_addresses.size(); ++i) {
    EXPECT_EQ(a.own_addresses[i].address, b.own_addresses[i].address);  // exact text, not folded
    EXPECT_EQ(a.own_addresses[i].display_name, b.own_addresses[i].display_name);
  }
}

TEST(AccountJson, RoundTripKeepsEveryField) {
  for (const Account& original : {full_account(), Account::create("x", {}, {})}) {
    auto back = account_from(dump(to_json(original), 2));
    ASSERT_TRUE(back) << back.error().to_string();
    expect_identical(*back, original);
  }
}

TEST(AccountJson, WritesEveryKeyInOrder) {
  Account a = full_account();
  // With smtp and the display name empty, the expected text shows that absent optionals keep their
  // key and are written as null. The account name pins the escaping: quotes and the newline get a
  // backslash, ü and é stay as they are.
  a.smtp.reset();
  a.own_addresses = {{"x@y", std::nullopt}};
  EXPECT_EQ(dump(to_json(a), -1),
            std::string(R"({"id":")") + kId +
                R"(","display_name":"Büro \"Nord\"\né","icon":"Bear",)"
                R"("own_addresses":[{"address":"x@y","display_name":null}],"smtp":null,)"
                R"("imap":{"host":"imap.example.org","port":65535,"security":"StartTls","username":"anna"},)"
                R"("auth":{"OAuth2":{"provider":"Google"}},"retention":"AllTime","bubble_width_pct":0})");
}

TEST(AccountJson, PrettyAuthOpensOnItsKeyLine) {
  const std::string text = dump(to_json(full_account()), 2);
  // Nested objects open on the line of their key, and the closing brace returns to that key's
  // indent.
  EXPECT_NE(text.find("  \"auth\": {\n    \"OAuth2\": {\n      \"provider\": \"Google\"\n    }\n  },\n"),
            std::string::npos)
      << text;
}

TEST(AccountJson, OptionalKeysTakeDefaults) {
  // The first round leaves the optional keys out. The second gives smtp as an explicit null, which
  // reads the same as absent, and adds an unknown key whose nested value must be skipped without
  // an error.
  for (const std::string& extra : {std::string(), std::string(R"(,"smtp":null,"unknown":{"deep":[1,{"x":null}]})")}) {
    auto a = account_from(account_text(extra));
    ASSERT_TRUE(a) << a.error().to_string();
    EXPECT_FALSE(a->smtp);
    EXPECT_EQ(a->auth, AuthMethod::password());
    EXPECT_EQ(a->retention, RetentionWindow::Days7);
    EXPECT_EQ(a->bubble_width_pct, 85);
    EXPECT_EQ(a->icon, Icon::Owl);
  }
}

// Auth may be written in several shapes with the same result. A variant without data is a plain
// string or an object holding null, as in `"Password"` and `{"Password":null}`. The OAuth2 data is
// an object, where unknown keys are ignored, or an array. The widths 0 and 255 are the two ends of
// what a std::uint8_t can hold.
TEST(AccountJson, AcceptedAlternativeForms) {
  struct Case {
    std::string extra;
    AuthMethod auth;
    std::uint8_t width;
  };
  const Case cases[] = {
      {R"(,"auth":{"OAuth2":{"provider":"Google","other":1}})", AuthMethod::oauth2(OAuthProvider::Google), 85},
      {R"(,"auth":{"OAuth2":["Google"]})", AuthMethod::oauth2(OAuthProvider::Google), 85},
      {R"(,"auth":{"OAuth2":{"provider":{"Google":null}}})", AuthMethod::oauth2(OAuthProvider::Google), 85},
      {R"(,"auth":{"Password":null})", AuthMethod::password(), 85},
      {R"(,"auth":"Password","bubble_width_pct":0)", AuthMethod::password(), 0},
      {R"(,"bubble_width_pct":255)", AuthMethod::password(), 255},
  };
  for (const auto& c : cases) {
    auto a = account_from(account_text(c.extra));
    ASSERT_TRUE(a) << c.extra << ": " << a.error().to_string();
    EXPECT_EQ(a->auth, c.auth) << c.extra;
    EXPECT_EQ(a->bubble_width_pct, c.width) << c.extra;
  }
}

TEST(AccountJson, IdAcceptsEveryUuidTextForm) {
  for (const char* id : {"6F1C2A3B-4D5E-4F60-8A7B-9C0D1E2F3A4B", "6f1c2a3b4d5e4f608a7b9c0d1e2f3a4b",
                         "{6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b}", "urn:uuid:6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b"}) {
    std::string text = account_text();
    // Cuts out exactly the 36 characters of kId. The replacement may differ in length: 32 without
    // hyphens, 45 with the urn prefix.
    text.replace(text.find(kId), 36, id);
    auto a = account_from(text);
    ASSERT_TRUE(a) << id << ": " << a.error().to_string();
    EXPECT_EQ(a->id.to_string(), kId);
  }
}

// An account may also be an array with its values in key order. Six elements, up to imap, are
// enough; auth, retention and width then take their defaults. Position decides the meaning here,
// so an absent smtp needs a null to hold its place.
TEST(AccountJson, ArrayForm) {
  const std::string head = std::string(R"([")") + kId + R"(","Work","Fox",[],)";
  auto short_form = account_from(head + "null," + kImap + "]");
  ASSERT_TRUE(short_form) << short_form.error().to_string();
  EXPECT_EQ(short_form->bubble_width_pct, 85);
  auto full = account_from(head + "null," + kImap + R"(,"Password","Days30",7])");
  ASSERT_TRUE(full) << full.error().to_string();
  EXPECT_EQ(full->retention, RetentionWindow::Days30);
  EXPECT_EQ(full->bubble_width_pct, 7);
}

TEST(AccountJson, ErrorsCarryTheirTextAndPosition) {
  // `at`: the text the error must point at (its last occurrence).
  struct Case {
    std::string text, message, at;
  };
  const std::string id_and_name = std::string(R"({"id":")") + kId + R"(","display_name":"W")";
  // Where several keys are missing, the first in key order is reported, at the closing brace. A
  // wrong value is reported before missing keys are: `{"id":5}` complains about the 5, not about
  // display_name. A repeated key is refused at the key itself, so the duplicate icon wins over its
  // unknown variant `Cat`. An array that is too short is reported at its closing bracket, one that
  // is too long at the first extra element.
  const Case cases[] = {
      {R"({"display_name":"W","icon":"Fox","own_addresses":[]})", "missing field `id`", R"(})"},
      {id_and_name + R"(,"icon":"Fox","own_addresses":[]})", "missing field `imap`", R"(})"},
      {id_and_name + "}", "missing field `icon`", R"(})"},
      {account_text(R"(,"icon":"Cat")"), "duplicate field `icon`", R"("icon":"Cat")"},
      {account_text(R"(,"retention":"days7")"),
       "unknown variant `days7`, expected one of `Days7`, `Days30`, `Days90`, `Days180`, `Days365`, `AllTime`",
       R"("days7")"},
      {account_text(R"(,"auth":"OAuth2")"), "invalid type: unit variant, expected struct variant", R"("OAuth2"})"},
      {account_text(R"(,"auth":"Token")"), "unknown variant `Token`, expected `Password` or `OAuth2`", R"("Token")"},
      {account_text(R"(,"auth":{"OAuth2":{"provider":"Gmail"}})"), "unknown variant `Gmail`, expected `Google`",
       R"("Gmail")"},
      {account_text(R"(,"auth":{"OAuth2":{}})"), "missing field `provider`", R"(}}})"},
      {account_text(R"(,"auth":{"OAuth2":{"provider":"Google","provider":"Google"}})"), "duplicate field `provider`",
       R"("provider":"Google"})"},
      {account_text(R"(,"auth":{"OAuth2":[]})"),
       "invalid length 0, expected struct variant AuthMethod::OAuth2 with 1 element", R"(])"},
      {account_text(R"(,"bubble_width_pct":256)"), "invalid value: integer `256`, expected u8", R"(256)"},
      {account_text(R"(,"bubble_width_pct":-1)"), "invalid value: integer `-1`, expected u8", R"(-1)"},
      {account_text(R"(,"bubble_width_pct":1.5)"), "invalid type: floating point `1.5`, expected u8", R"(1.5)"},
      {account_text(R"(,"bubble_width_pct":"85")"), "invalid type: string \"85\", expected u8", R"("85")"},
      {account_text(R"(,"smtp":5)"), "invalid type: integer `5`, expected struct SmtpConfig", R"(5})"},
      {account_text(R"(,"auth":null)"), "invalid type: null, expected enum AuthMethod", R"(null})"},
      {R"({"id":5})", "invalid type: integer `5`, expected a formatted UUID string", R"(5})"},
      {R"({"id":"nope"})", "UUID parsing failed: invalid length: expected length 32 for simple format, found 4",
       R"("nope")"},
      {R"({"id":null})", "invalid type: null, expected a formatted UUID string", R"(null})"},
      {R"({"display_name":true})", "invalid type: boolean `true`, expected a string", R"(true})"},
      {R"({"own_addresses":{}})", "invalid type: map, expected a sequence", R"({}})"},
      {R"({"imap":{"host":"h","port":65536}})", "invalid value: integer `65536`, expected u16", R"(65536)"},
      {R"({"imap":{"host":"h","port":1,"security":"tls"}})",
       "unknown variant `tls`, expected one of `StartTls`, `Tls`, `None`", R"("tls")"},
      {R"({"imap":{"host":"h","port":1,"security":{"Tls":1}}})", "invalid type: integer `1`, expected unit", R"(1})"},
      {R"({"imap":["h",1]})", "invalid length 2, expected struct ImapConfig with 4 elements", R"(])"},
      {R"({"own_addresses":[["a@b"]]})", "invalid length 1, expected struct EmailAddress with 2 elements", R"(]])"},
      {R"({"own_addresses":[{"display_name":"x"}]})", "missing field `address`", R"(}])"},
      {R"("abc")", "invalid type: string \"abc\", expected struct Account", R"("abc")"},
      {"[]", "invalid length 0, expected struct Account with 9 elements", R"(])"},
      {std::string(R"([")") + kId + R"(","W","Fox",[],null,)" + kImap + R"(,"Password","Days7",85,1])",
       "invalid length 10, expected struct Account with 9 elements", R"(1])"},
  };
  for (const auto& c : cases) {
    auto a = account_from(c.text);
    // Has to end the test on an unexpected success, because error() may only be called on a failed
    // result.
    ASSERT_FALSE(a) << c.text;
    const std::size_t column = c.text.rfind(c.at) + 1;
    EXPECT_EQ(a.error().to_string(), fmt::format("{} at line 1 column {}", c.message, column)) << c.text;
  }
}

TEST(AddressJson, CompactFormsAndColumnReaders) {
  EXPECT_EQ(to_compact(EmailAddress{"a@b.c", std::nullopt}), R"({"address":"a@b.c","display_name":null})");
  const std::vector<EmailAddress> list = {{"a@b.c", "Ä \"Q\""}, {" X@Y ", std::nullopt}};
  EXPECT_EQ(to_compact(list),
            R"([{"address":"a@b.c","display_name":"Ä \"Q\""},{"address":" X@Y ","display_name":null}])");
  EXPECT_EQ(to_compact(std::vector<EmailAddress>{}), "[]");

  auto back = email_addresses_from_text(to_compact(list));
  ASSERT_TRUE(back);
  ASSERT_EQ(back->size(), 2u);
  EXPECT_EQ((*back)[0].display_name, "Ä \"Q\"");
  EXPECT_EQ((*back)[1].address, " X@Y ");
  EXPECT_FALSE((*back)[1].display_name);

  // White space around the value is accepted, and an object may leave display_name out. The array
  // form needs both elements, so an absent name has to be given as null.
  auto bare = email_address_from_text(" {\"address\":\"z@z\"}\n");
  ASSERT_TRUE(bare);
  EXPECT_FALSE(bare->display_name);
  auto array_form = email_address_from_text(R"(["z@z",null])");
  ASSERT_TRUE(array_form);
  EXPECT_EQ(array_form->address, "z@z");
}

TEST(AddressJson, ColumnReadersRefuseTrailingTextAndWrongShapes) {
  struct Case {
    std::string text, message;
  };
  const Case cases[] = {
      {R"({"address":"a"} x)", "trailing characters at line 1 column 17"},
      {R"(["a"])", "invalid length 1, expected struct EmailAddress with 2 elements at line 1 column 5"},
      {R"({"address":null})", "invalid type: null, expected a string at line 1 column 12"},
      {R"({"address":"a","address":"b"})", "duplicate field `address` at line 1 column 16"},
  };
  for (const auto& c : cases) {
    auto a = email_address_from_text(c.text);
    ASSERT_FALSE(a) << c.text;
    EXPECT_EQ(a.error().to_string(), c.message);
  }
  auto list = email_addresses_from_text(R"({"address":"a"})");
  ASSERT_FALSE(list);
  EXPECT_EQ(list.error().message, "invalid type: map, expected a sequence");
}

// The byte 0xff cannot occur in UTF-8, so the writer puts U+FFFD in its place, the bytes EF BF BD.
// The parser is stricter and refuses such a byte inside a string.
TEST(AddressJson, InvalidUtf8IsReplacedNotThrown) {
  EXPECT_EQ(to_compact(EmailAddress{"a\xff@b", std::nullopt}),
            "{\"address\":\"a\xef\xbf\xbd@b\",\"display_name\":null}");
}

}  // namespace
}  // namespace vandorelle::core::json_form
