// The header-block reader gives exactly what the whole-message parser gives
// for the same bytes: on a table of shapes, on blocks mixed at random from
// tricky field lines, and on the fuzzing corpus.

#include <gtest/gtest.h>
#include <fmt/format.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "providers/header_fields.hpp"
#include "providers/parse.hpp"

namespace vandorelle::providers::parse {
namespace {

// Compares two ways of reading mail headers by turning each result into text and requiring equal
// strings. expect_same runs parse_header_block and parse_message_full on the same bytes with the
// same arguments, and describe lists the fields so that a mismatch shows which one differs. The
// inputs are a fixed table, blocks mixed from a line list, and the corpus files. Two further tests
// check the subject and Message-ID readers against their by_gmime counterparts. bytes only views
// the string it is given, so that string must outlive the span.
std::span<const std::uint8_t> bytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

std::string address(const core::model::EmailAddress& a) {
  return fmt::format("{}|{}", a.address, a.display_name.value_or("<none>"));
}

// Every field of the result in one text, so that a difference shows itself.
std::string describe(const std::optional<ParsedMessage>& parsed) {
  // Refusing the input is a result too: the test passes when both parsers return nothing and fails
  // when only one does.
  if (!parsed) return "nothing";
  const Message& m = parsed->message;
  std::string out = fmt::format("id={}\nfrom={}\ndate={}\nsubject={}\ntext={}\nhtml={}\n", m.id, address(m.from),
                                m.date.to_rfc3339(), m.subject, m.body_text, m.body_html.value_or("<none>"));
  for (const auto& a : m.to) out += "to=" + address(a) + "\n";
  for (const auto& a : m.cc) out += "cc=" + address(a) + "\n";
  for (const auto& a : m.attachments) out += fmt::format("attachment={}|{}|{}\n", a.filename, a.content_type, a.size);
  // Only payload sizes are printed, so equal sizes with different contents would not show here.
  for (const auto& p : parsed->payloads) out += fmt::format("payload={}\n", p.size());
  return out + fmt::format("folder={} trashed={} seen={}\n", m.folder, m.is_trashed, m.seen);
}

// One default account, the folder "Work" and the seen flag go to both parsers, so a difference can
// come only from how they read the bytes.
void expect_same(const std::string& raw) {
  core::Uuid account;
  EXPECT_EQ(describe(parse_header_block(bytes(raw), account, "Work", true)),
            describe(parse_message_full(bytes(raw), account, "Work", true)))
      << raw;
}

TEST(HeaderBlock, SameAsTheWholeParserOnEveryShape) {
  const char* cases[] = {
      "From: Ann <ann@example.org>\nTo: bob@example.net, \"Carl, C\" <c@x.org>\nSubject: Hi\nDate: Tue, 3 Mar 2026 "
      "10:00:00 +0100\nMessage-ID: <a@b>\n\n",
      "From: Ann <ann@example.org>\r\nSubject: folded\r\n\tline\r\nMessage-ID:\r\n <x@y>\r\n\r\n",
      "Subject: =?utf-8?q?caf=C3=A9?= and =?iso-8859-1?b?Y2Fm6Q==?=\nFrom: =?utf-8?q?Z=C3=BC?= <z@x.org>\n\n",
      "From: undisclosed:;, Team: a@x.org, b@x.org;\nCc: Group: ;, c@x.org\nTo:\n\n",
      "From: \nSubject: no sender\n\n",
      "From: a@x.org\nFrom: b@x.org\nSubject: one\nSubject: two\n\n",
      "From: a@x.org\nContent-Type: multipart/alternative; boundary=\"zz\"\n\n",
      "From: a@x.org\nContent-Type: text/html; charset=iso-8859-1\n\n",
      "From: a@x.org\nContent-Type: TEXT/HTML garbage\n\n",
      "From: a@x.org\nContent-Type: text/plain; charset=\"bogus-charset\"\nContent-Disposition: inline\n\n",
      "From: a@x.org\nContent-Disposition: attachment; filename=a.txt\n\n",
      "From: a@x.org\nContent-Type: image/png; name=p.png\n\n",
      "From: a@x.org\nContent-Type: message/rfc822\n\n",
      "From: a@x.org\nContent-Type: text/calendar\n\n",
      "From: a@x.org\nContent-Type: text/plain\nContent-Type: text/html\n\n",
      "From: a@x.org\nContent-Type:\n\n",
      "From: a@x.org\nContent-Type: Text/Plain\n\n",
      "From: a@x.org\nContent-Type:  text/HTML ;charset=x\n\n",
      "From: a@x.org\nContent-Type: text / plain\n\n",
      "From: a@x.org\nContent-Type: text/plain (comment)\n\n",
      "From: a@x.org\nContent-Type: (comment) text/html\n\n",
      "From: a@x.org\nContent-Type: text\n\n",
      "From: a@x.org\nContent-Type: text/\n\n",
      "From: a@x.org\nContent-Type: /html\n\n",
      "From: a@x.org\nContent-Type: \"text/plain\"\n\n",
      "From: a@x.org\nContent-Type: t\xC3\xABxt/plain\n\n",
      "From: a@x.org\nContent-Type: multipart/mixed\n\tboundary=x\n\n",
      "From: a@x.org\nContent-Type: text/plain;\n\tcharset=iso-2022-jp\n\n",
      "From: a@x.org\nContent-Type: text/plain; charset=us-ascii\n\n",
      "From: a@x.org\nSubject: no blank line at the end",
      "From: a@x.org\nnot a header line\nSubject: x\n\n",
      "From a@x.org Mon Jan  1 00:00:00 2026\nSubject: mbox\n\n",
      " leading continuation\nSubject: x\n\n",
      "Subject : spaced name\n\n",
      "Subject: bare\rcarriage\n\n",
      "Subject: nul\0byte\n\n",
      "Subject: 8-bit caf\xC3\xA9 \xFF\nFrom: \xC3\xA9l\xC3\xA8ve <e@x.org>\n\n",
      "Subject: body after\n\nbody text\n",
      "\n",
      "",
      "Date: garbage\nDate: Wed, 31 Dec 1969 23:59:59 -0000\n\n",
      "FROM: a@x.org\nsubject: lower\nmessage-id: <m@x>\nCONTENT-type: TEXT/html\ncc: c@x.org\n\n",
      "From: a@x.org\nFromage: b@x.org\nTo-Do: c@x.org\nSubjects: no\nContent-Typ: text/html\n\n",
      "From: a@x.org\nContent-Type-X: text/html\nContent-Disposition-X: attachment\nCc-: c@x.org\n\n",
  };
  // length stops at the first NUL, so the table entry with an embedded NUL is tested here as just
  // "Subject: nul", with no line end.
  for (const char* raw : cases) expect_same(std::string(raw, raw + std::char_traits<char>::length(raw)));
  // The explicit length keeps the NUL and what follows: 8 characters for "Subject:", 1 space, 3
  // for "nul", the NUL, 4 for "byte" and 2 line ends make 19.
  expect_same(std::string("Subject: nul\0byte\n\n", 19));
}

// Subjects of printable ASCII are read without the decoders; every other
// shape still goes through them.
TEST(HeaderFields, SubjectSameAsThroughTheDecoders) {
  // Most values keep the line end that closes a header field, and folded ones keep the inner
  // break. "a =? b" and "a =?= b" hold the start of an encoded word without being one, and the
  // values with \x01 and \x7F lie just outside printable ASCII.
  const std::string values[] = {
      " Load message 1 about topic 2\n", "  spaced  inside  \r\n", "folded\r\n line\r\n", "folded\n\tline\n",
      "=?utf-8?q?caf=C3=A9?=\n", "a =? b\n", "a =?= b\n", "", " ", " \n", "\n", "\r\n", "x", "caf\xC3\xA9\n",
      "8-bit \xE9t\xE9\n", "ctl\x01x\n", "del\x7F\n", "trailing\r\n\r\n", "\r\nleading line end",
      "bare\rcarriage\n", "  \r\n  \r\n", "tab\there\n", "~!@#$%^&*()_+{}|:\"<>?`-=[]\\;',./\n"};
  for (const std::string& value : values) {
    EXPECT_EQ(fields::subject(value.c_str()), fields::by_gmime::subject(value.c_str())) << value;
  }
}

// Message-ID values of the plain "<local@domain>" form are read without
// GMime; every other shape still goes through it.
TEST(HeaderFields, MessageIdSameAsThroughGMime) {
  // The near misses differ from the plain form in one point each, such as an empty side, a dot at
  // an edge, a doubled dot or text after the bracket. A reader that accepts too much shows up as
  // an id GMime would not give.
  const std::string values[] = {
      " <load-1@example.org>\n", "<a@b>", "  <a.b+c=d$e_f@sub.example.org>  \r\n", "<a@b>\n\t", "<>", "<@b>",
      "<a@>", "<a@b@c>", "<.a@b>", "<a.@b>", "<a..b@c>", "<a@b.>", "<a@.b>", "a@b", "<a@b", "a@b>",
      "<a b@c>", "< a@b >", "<a@b> <c@d>", "<a@b> (comment)", "(comment) <a@b>", "<\"q\"@b>", "<a@[1.2.3.4]>",
      "<caf\xC3\xA9@b>", "<a!#@b>", "<A@B.ORG>", "\n <folded@x.org>\n", "", " ", "<a@b>x", "x<a@b>"};
  for (const std::string& value : values) {
    // The bytes stand for the message an id is made from when the header gives none. Both identity
    // calls must get the same ones, or the fallback would differ.
    const std::uint8_t raw[] = {'x'};
    const std::string fallback = fields::identity(nullptr, raw);
    // The expected value is GMime's id where it finds one and the fallback otherwise, so a value
    // GMime rejects must be rejected by identity as well.
    EXPECT_EQ(fields::identity(value.c_str(), raw), fields::by_gmime::message_id(value.c_str()).value_or(fallback))
        << value;
  }
}

TEST(HeaderBlock, SameOnBlocksMixedAtRandom) {
  const std::vector<std::string> lines = {
      "From: Ann Example <ann@example.org>", "From: \"Last, First\" <lf@x.org> (comment)", "From: bare@x.org",
      "From: =?utf-8?b?w6lsw6h2ZQ==?= <e@x.org>", "From: Group: g1@x.org, g2@x.org;", "From: <>",
      "To: a@x.org, b@x.org", "To: \"A, B\" <ab@x.org>,\n c@x.org", "Cc: list:;", "Cc: x@y.org (X)",
      "Subject: Plain subject", "Subject: =?utf-8?q?encoded_=E2=9C=93?=", "Subject: folded\n  over lines",
      "Subject:", "Date: Mon, 2 Mar 2026 08:00:00 +0000", "Date: 2 Mar 26 08:00 EST", "Date: not a date",
      "Message-ID: <id-1@x.org>", "Message-ID: id-without-brackets", "Message-ID: <>",
      "Content-Type: text/plain; charset=utf-8", "Content-Type: text/html", "Content-Type: multipart/mixed; b=1",
      "Content-Type: application/pdf", "Content-Type: Text/HTML; charset=\"iso-8859-1\"",
      "Content-Type: text/plain (c)", "Content-Type: multipart/alternative;\n boundary=zz", "Content-Disposition: inline", "Content-Disposition: attachment",
      "Content-Transfer-Encoding: base64", "X-Mailer: something", "Received: from a by b;\n\tMon, 2 Mar 2026",
      "MIME-Version: 1.0"};
  // The fixed seed makes a build repeat the same 600 blocks, so a failure can be run again.
  std::mt19937 random(11);
  // Both ends are inclusive: a block has 1 to 9 lines, and ending is 0 to 3.
  std::uniform_int_distribution<std::size_t> pick(0, lines.size() - 1), count(1, 9), ending(0, 3);
  for (int n = 0; n < 600; ++n) {
    std::string block;
    // Lines are drawn with replacement, so a block can hold several From or Content-Type fields,
    // or none. Both parsers must then agree on which one counts and on the defaults.
    for (std::size_t k = count(random); k > 0; --k) block += lines[pick(random)] + "\n";
    std::size_t end = ending(random);
    // Ending 0 leaves the block without its closing blank line. Endings 1 and 3 close it with LF,
    // and 2 also goes through the CRLF conversion below, so about half the blocks are plain LF.
    if (end > 0) block += "\n";
    if (end == 2) {
      std::string crlf;
      // Breaks inside folded fields are converted as well: "Subject: folded\n  over lines\n\n"
      // becomes "Subject: folded\r\n  over lines\r\n\r\n".
      for (char c : block) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
      block = crlf;
    }
    expect_same(block);
  }
}

TEST(HeaderBlock, SameOnTheFuzzingCorpus) {
  const auto dir = std::filesystem::path(VANDORELLE_SOURCE_DIR) / "providers/fuzz/corpus/parse_fuzz";
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    // Binary mode keeps the bytes as stored, since line ends are part of what the parsers are
    // tested on.
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string whole = text.str();
    // First the complete file, body included, where the header-block reader has to give the same
    // result as the parser that reads the body.
    expect_same(whole);
    auto blank = whole.find("\n\n");
    // The two extra characters keep the blank line: in "A: b\n\nbody" it is found at 4, and the
    // first 6 characters are tested. A file with CRLF line ends throughout has no "\n\n" and gets
    // only the whole-file check.
    if (blank != std::string::npos) expect_same(whole.substr(0, blank + 2));
  }
}

}  // namespace
}  // namespace vandorelle::providers::parse
