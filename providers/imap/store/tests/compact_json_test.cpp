// The fast decoder of the store's compact columns against the general reader:
// wherever the fast one gives a value, the general reader must give the same.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <string_view>

#include "core/json_form.hpp"
#include "providers/imap/store/attachment_rows.hpp"
#include "providers/imap/store/compact_json.hpp"

namespace vandorelle::providers::imap::store {
namespace {

using core::model::Attachment;
using core::model::EmailAddress;
namespace jf = core::json_form;

// Feeds the same JSON text to the fast decoder and the general reader, then the same values to the
// direct and the general writer, and compares the results. The reader tests each build a table of
// Case rows and pass them to check, which picks the matching expect_same overload for the decoded
// type. The row's flag is compared first; the general reader is consulted only when the fast
// decoder gave a value. A row marked false therefore says only that the fast decoder declines, not
// that the text is bad JSON.
struct Case {
  std::string text;
  bool fast;  // whether the fast decoder is expected to take it
};

// EmailAddress's own equality ignores display names.
void expect_same(const EmailAddress& fast, const EmailAddress& full) {
  EXPECT_EQ(fast.address, full.address);
  EXPECT_EQ(fast.display_name, full.display_name);
}

void expect_same(const std::vector<EmailAddress>& fast, const std::vector<EmailAddress>& full) {
  // A size mismatch must leave the function here, because the loop below indexes full by fast's
  // length.
  ASSERT_EQ(fast.size(), full.size());
  for (std::size_t i = 0; i < fast.size(); ++i) expect_same(fast[i], full[i]);
}

void expect_same(const std::vector<Attachment>& fast, const std::vector<Attachment>& full) { EXPECT_EQ(fast, full); }

// One body serves three pairs of readers. The fast reader's result needs only has_value and
// dereference; the full reader's must also carry an error to print when it refuses a text the fast
// one took.
template <typename Fast, typename Full>
void check(const Case& c, Fast fast_read, Full full_read) {
  // Adds the JSON text to every failure reported below, including those raised inside expect_same,
  // which does not know its input.
  SCOPED_TRACE(c.text);
  auto fast = fast_read(c.text);
  EXPECT_EQ(fast.has_value(), c.fast);
  // A declined text ends here, whether or not the row expected it, so nothing is claimed about the
  // general reader's answer.
  if (!fast) return;
  auto full = full_read(c.text);
  // The fatal form is needed because the next line dereferences full.
  ASSERT_TRUE(full.has_value()) << full.error().to_string();
  expect_same(*fast, *full);
}

// The exact compact shape: address first, display_name second, no whitespace. The list test embeds
// it too, so a change here changes those rows.
constexpr std::string_view kOne = R"({"address":"a@x.example","display_name":null})";

TEST(CompactJson, AddressAgreesWithTheGeneralReader) {
  // The accepted form is strict: both keys, in this order, with no space around the object and
  // nothing after it. An escaped quote, a non-ASCII letter, swapped keys or outer spaces are valid
  // JSON and still declined. An empty address or name is an ordinary value and is taken.
  const Case cases[] = {
      {std::string(kOne), true},
      {R"({"address":"a@x.example","display_name":"Ann Lee"})", true},
      {R"({"address":"","display_name":""})", true},
      {R"({"address":"a@x.example","display_name":"Ann \"Q\" Lee"})", false},
      {R"({"address":"a@x.example","display_name":"Zoë"})", false},
      {R"({"address":"a@x.example"})", false},
      {R"({"display_name":null,"address":"a@x.example"})", false},
      {R"( {"address":"a@x.example","display_name":null})", false},
      {R"({"address":"a@x.example","display_name":null} )", false},
      {R"({"address":"a@x.example","display_name":null}x)", false},
      {R"({"address":"a@x.example","display_name":nul})", false},
      {R"({"address":"a@x.example","display_name":null)", false},
      {R"({"address":"a@x.example)", false},
      {R"({"address":1,"display_name":null})", false},
      {R"(["a@x.example",null])", false},
      {"", false},
  };
  for (const Case& c : cases) check(c, compact_address, jf::email_address_from_text);
}

TEST(CompactJson, AddressListAgreesWithTheGeneralReader) {
  // The second object goes in as an argument, not as part of the format string, because fmt would
  // read its braces as placeholders.
  const std::string two = fmt::format("[{},{}]", kOne, R"({"address":"b@x.example","display_name":"B"})");
  const std::string one = fmt::format("[{}]", kOne);
  // Elements must be joined by a bare comma: the space in "[ ]" or before the comma is enough to
  // decline. The empty list is a value with no elements, not a refusal.
  const Case cases[] = {
      {"[]", true},
      {one, true},
      {two, true},
      {"[ ]", false},
      {fmt::format("[{},]", kOne), false},
      {fmt::format("[{}", kOne), false},
      {fmt::format("[{}]]", kOne), false},
      {fmt::format("[{} ,{}]", kOne, kOne), false},
      {std::string(kOne), false},
      {"[", false},
      {"[null]", false},
  };
  for (const Case& c : cases) check(c, compact_addresses, jf::email_addresses_from_text);
}

TEST(CompactJson, AttachmentListAgreesWithTheGeneralReader) {
  // The size rows bracket the number limits. 9999999999999999999 has 19 digits and is taken;
  // 18446744073709551615 has 20, and is declined although it is the largest unsigned 64-bit value.
  // One more, 18446744073709551616, no longer fits in 64 bits. A leading zero, a sign, a fraction,
  // an exponent or no digits at all are declined as well.
  const Case cases[] = {
      {"[]", true},
      {R"([{"filename":"a.pdf","content_type":"application/pdf","size":123456}])", true},
      {R"([{"filename":"","content_type":"","size":0},{"filename":"b","content_type":"c","size":7}])", true},
      {R"([{"filename":"a","content_type":"b","size":9999999999999999999}])", true},
      {R"([{"filename":"a","content_type":"b","size":18446744073709551615}])", false},
      {R"([{"filename":"a","content_type":"b","size":18446744073709551616}])", false},
      {R"([{"filename":"a","content_type":"b","size":01}])", false},
      {R"([{"filename":"a","content_type":"b","size":-1}])", false},
      {R"([{"filename":"a","content_type":"b","size":1.5}])", false},
      {R"([{"filename":"a","content_type":"b","size":1e3}])", false},
      {R"([{"filename":"a","content_type":"b","size":}])", false},
      {R"([{"filename":"a\"b\".txt","content_type":"text/plain","size":1}])", false},
      {R"([{"filename":"ä","content_type":"text/plain","size":1}])", false},
      {R"([{"content_type":"b","filename":"a","size":1}])", false},
      {R"([["a","b",1]])", false},
  };
  for (const Case& c : cases) check(c, compact_attachments, attachments_from_json);
}

// The direct writer gives the general writer's very bytes.
TEST(CompactJson, WriterAgreesWithTheGeneralWriter) {
  // Covers an absent name against an empty one, quotes, a backslash, a control character, valid
  // and invalid UTF-8, and DEL and the slash, which JSON allows unescaped. Comparing whole strings
  // also pins the spelling of each escape, not just its meaning.
  const std::vector<EmailAddress> cases = {
      {"a@x.example", std::nullopt}, {"b@x.example", "Bea Bo"},         {"c@x.example", ""},
      {"", std::nullopt},            {"q@x.example", "Say \"hi\""},     {"s@x.example", "back\\slash"},
      {"t@x.example", "tab\there"},  {"u@x.example", "caf\xC3\xA9"}, {"v@x.example", "bad \xFF byte"},
      {"w@x.example", "del\x7F"},    {"slash/@x.example", "a/b"}};
  // Multi-byte characters the writer copies, and malformed forms it replaces.
  const char* const utf8[] = {"\xE2\x82\xAC",     "\xF0\x9F\x98\x80", "\xF4\x8F\xBF\xBF", "\xEF\xBF\xBF",
                              "\xC0\x80",         "\xE0\x80\x80",     "\xED\xA0\x80",     "\xF4\x90\x80\x80",
                              "\xE2\x82",         "\x80",             "\xF5\x80\x80\x80", "\xC2",
                              "\xF0\x9F\x98 end", "\xC3\xA9\xC3"};
  // Each sequence is placed in the middle of the address and at the end of the name. A cut-off one
  // such as E2 82 thus meets both a following '@' and the end of the string.
  for (const char* text : utf8) {
    const EmailAddress a{std::string("n") + text + "@x.example", std::string("Name ") + text};
    EXPECT_EQ(compact_address_text(a), jf::to_compact(a)) << text;
    EXPECT_EQ(compact_addresses_text({a}), jf::to_compact(std::vector<EmailAddress>{a})) << text;
  }
  for (const auto& a : cases) {
    EXPECT_EQ(compact_address_text(a), jf::to_compact(a)) << a.address;
    // The second element makes the list writer put a separator after each case, which the
    // one-element lists above never do.
    EXPECT_EQ(compact_addresses_text({a, cases[1]}), jf::to_compact(std::vector<EmailAddress>{a, cases[1]})) << a.address;
  }
  EXPECT_EQ(compact_addresses_text({}), jf::to_compact(std::vector<EmailAddress>{}));
  EXPECT_EQ(attachments_to_json({}), "[]");
}

// The store's own writes are what the fast decoder is for.
TEST(CompactJson, TakesWhatTheStoreWrites) {
  const std::vector<EmailAddress> addresses = {{"a@x.example", std::nullopt}, {"b@x.example", "Bea Bo"}};
  // Input comes from the general writer, whose bytes the previous test holds equal to the direct
  // writer's, so this covers both.
  EXPECT_TRUE(compact_address(jf::to_compact(addresses[1])));
  EXPECT_TRUE(compact_addresses(jf::to_compact(addresses)));
  EXPECT_TRUE(compact_attachments(attachments_to_json({{"r.pdf", "application/pdf", 42}})));
}

}  // namespace
}  // namespace vandorelle::providers::imap::store
