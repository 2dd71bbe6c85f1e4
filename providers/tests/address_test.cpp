// The sender and recipients read by the plain address reader are exactly
// those GMime's address parser gives, on a large mix of address values:
// plain ones, encoded and quoted names, groups, comments, routes, 8-bit
// bytes, international domains and broken forms.

#include <gtest/gtest.h>
#include <fmt/format.h>

#include <random>
#include <string>
#include <vector>

#include "providers/header_fields.hpp"
#include "providers/plain_addresses.hpp"

namespace vandorelle::providers::parse::fields {
namespace {

std::string describe(const std::vector<core::model::EmailAddress>& list) {
  std::string out;
  for (const auto& a : list) out += fmt::format("[{}|{}]", a.address, a.display_name.value_or("<none>"));
  return out;
}

// The sender is put in a one-element list so that describe serves both checks. The value goes in
// as a C string, so both readers stop at the first NUL.
void expect_same(const std::string& value) {
  EXPECT_EQ(describe({sender(value.c_str())}), describe({by_gmime::sender(value.c_str())})) << value;
  EXPECT_EQ(describe(recipients(value.c_str())), describe(by_gmime::recipients(value.c_str()))) << value;
}

// The plain shapes first: the mix takes most of its parts from them.
constexpr std::size_t kPlainNames = 10, kPlainAddresses = 6;
// The order matters: the first kPlainNames entries, up to the encoded word in quotes, form the
// plain pool. A new odd shape belongs after them, or kPlainNames must change too.
const std::vector<std::string> kNames = {
    "", "Ann", "Ann Example", "J. R. Smith", "Mr. O'Neil", "\"Last, First\"", "\"\"", "=?utf-8?q?Z=C3=BC?=",
    "=?UTF-8?B?w6lsw6h2ZQ==?=", "\"=?utf-8?q?in_quotes?=\"", "\"Ann \\\"Q\\\" E\"",
    "\" spaced quotes \"", "=?iso-8859-1?q?caf=E9?= Bar",
    "=?utf-8?q?a?= =?utf-8?q?b?=", "=?utf-8?q?broken", "=?x-unknown?q?a?=",
    "Ann   Spaced", "Ann\tTab", "Ann\r\n Folded", "Ann\n Folded", "\xC3\xA9l\xC3\xA8ve", "\xE9t\xE9",
    "a@b.example", "Ann (comment) Example", "\"quoted\" plain", "plain \"quoted\"", "<", "Ann;", "Ann:",
    "=?utf-8?q?with=2C_comma?=", "=?utf-8?b?!!!?=", "Ann.", ".Ann", "\"a\"\"b\"", "=?utf-8*en?q?lang?=",
    "\"tab\tinside\"", "\\Ann", "Ann [x]"};

const std::vector<std::string> kAddresses = {
    "a@x.org", "First.Last+tag@Sub.Example.COM", "user@localhost", "{w}#!$%&'*+/=?^_`|~@x.org", "A@X.ORG",
    "a@-x.org", "\"john doe\"@x.org", "a@[127.0.0.1]", "a@xn--bcher-kva.example",
    "a@XN--BCHER-KVA.example", "a", "@x.org", "a@", "a..b@x.org", ".a@x.org", "a@x..org", "a b@x.org",
    "", "a@x.org.", "a@b@c.org", "@route.example:a@x.org", "a@x.org (c)", "caf\xC3\xA9@x.org", "a@x_y.org"};

std::string element(std::mt19937& random) {
  // Eight parts in ten from the plain ones.
  auto pick = [&](const std::vector<std::string>& from, std::size_t plain) {
    // The bounds are inclusive, so the roll is 0 to 9 and only 8 and 9 choose an odd part. For
    // names, plain is 10: plain picks use indexes 0 to 9 and odd ones 10 to the last.
    const bool odd = std::uniform_int_distribution<int>(0, 9)(random) >= 8;
    return odd ? from[std::uniform_int_distribution<std::size_t>(plain, from.size() - 1)(random)]
               : from[std::uniform_int_distribution<std::size_t>(0, plain - 1)(random)];
  };
  const std::string name = pick(kNames, kPlainNames), address = pick(kAddresses, kPlainAddresses);
  // The roll goes up to 13 while the cases end at 7, so 8 to 13 reach the default: six in fourteen
  // have the usual "name <address>" form.
  switch (std::uniform_int_distribution<int>(0, 13)(random)) {
    case 0: return address;
    case 1: return "<" + address + ">";
    case 2: return address + " (" + name + ")";
    case 3: return name + "<" + address + ">";
    case 4: return "  " + name + "  <  " + address + "  >  ";
    case 5: return name + " <" + address + "> trailing";
    case 6: {
      const std::string member = pick(kNames, kPlainNames) + " <" + pick(kAddresses, kPlainAddresses) + ">";
      return name + ": " + address + ", " + member + ";";
    }
    case 7: return "undisclosed-recipients:;";
    default: return name + " <" + address + ">";
  }
}

TEST(PlainAddresses, SameAsGMimeOnAMixOfValues) {
  const std::vector<std::string> separators = {", ", ",", ",\r\n ", ",\n\t", " , ", ", ", ",,", "; ", ", ,"};
  std::mt19937 random(7);
  std::size_t plain = 0;
  const int values = 20000;
  for (int n = 0; n < values; ++n) {
    std::string value = n % 3 == 0 ? " " : "";
    for (int k = std::uniform_int_distribution<int>(1, 4)(random); k > 0; --k) {
      value += element(random);
      if (k > 1) value += separators[std::uniform_int_distribution<std::size_t>(0, separators.size() - 1)(random)];
    }
    if (n % 5 == 0) value += "\r\n";
    // Adds 1 when the plain reader takes the value. A name before :: is looked up among namespaces
    // and types only, so the counter does not hide the namespace plain.
    plain += plain::mailboxes(value).has_value();
    expect_same(value);
  }
  // The mix must exercise both readers.
  EXPECT_GT(plain, values / 10);
  // Together the bounds ask for more than 2000 and fewer than 18000 plain values of 20000, so
  // changing the tables or the eight-in-ten rate can break them.
  EXPECT_LT(plain, values - values / 10);
}

TEST(PlainAddresses, SameAsGMimeOnSingleValues) {
  for (const auto& name : kNames) {
    for (const auto& address : kAddresses) {
      expect_same(name + " <" + address + ">");
      expect_same(address);
    }
  }
  for (const char* value : {"", " ", "\r\n", ",", " , ", "a@x.org,", ",a@x.org", "\"unclosed <a@x.org>",
                            "Ann <a@x.org", "Ann a@x.org>", "<a@x.org> <b@x.org>", "Ann <<a@x.org>>"}) {
    expect_same(value);
  }
}

}  // namespace
}  // namespace vandorelle::providers::parse::fields
