/*
 * Feeds hand-written raw mails, names, dates and HTML to the parsing code and compares the outcome
 * with literal values. Mail is mostly written with bare line feeds, turned into wire form by
 * crlf() and passed through parse(), which hands back the message together with its attachment
 * payloads. Larger groups of inputs are tables walked by one loop, and the loop streams the input
 * or a label into each check so that a failure names its case. The tests keep no shared state
 * here, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "providers/html_text.hpp"
#include "providers/mail_date.hpp"
#include "providers/parse.hpp"
#include "providers/siphash.hpp"

namespace vandorelle::providers::parse {
namespace {

// The span borrows the string's storage and is good only as long as the string lives. Passing
// bytes(crlf(...)) straight as an argument works because the temporary lasts until the end of the
// full expression; keeping such a span in a variable would leave it dangling.
std::span<const std::uint8_t> bytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

ParsedMessage parse(const std::string& raw, bool trash = false) {
  auto p = parse_message_full(bytes(raw), core::Uuid(), "INBOX", trash);
  // EXPECT rather than ASSERT, since ASSERT returns without a value and this helper must return a
  // message. On failure the caller gets an empty message and goes on to fail its own checks,
  // instead of reading a result that is not there.
  EXPECT_TRUE(p.has_value());
  return p.value_or(ParsedMessage{});
}

// Puts a carriage return before each line feed without looking at what is already there, so "a\nb"
// becomes "a\r\nb" but text that already has CRLF would end up with "\r\r\n". Pass each piece of
// text through it once.
std::string crlf(std::string s) {
  std::string out;
  for (char c : s) {
    if (c == '\n') out += "\r\n";
    else out += c;
  }
  return out;
}

TEST(Parse, PlainMessageFields) {
  auto p = parse(crlf(
      "From: \"  Anna Berg \" < Anna@Example.ORG >\n"
      "To: bob@example.org, Carl <carl@example.org>, Nobody <>\n"
      "Subject: Hello\n"
      "Date: Tue, 1 Jul 2003 10:52:37 +0200\n"
      "Message-ID: <abc.123@example.org>\n"
      "\n"
      "Hi Bob\n"));
  const Message& m = p.message;
  // The angle brackets are not part of the id. The address below keeps its upper case, while
  // spaces around the address and inside the quoted name go.
  EXPECT_EQ(m.id, "abc.123@example.org");
  EXPECT_EQ(m.from.address, "Anna@Example.ORG");
  EXPECT_EQ(m.from.display_name, "Anna Berg");
  // "Nobody <>" has no address and is left out, so three entries give two. The size is asserted
  // because the next line indexes the second one.
  ASSERT_EQ(m.to.size(), 2u);
  EXPECT_EQ(m.to[1].display_name, "Carl");
  EXPECT_TRUE(m.cc.empty());
  EXPECT_EQ(m.subject, "Hello");
  // The sender's offset is kept, not converted to UTC.
  EXPECT_EQ(m.date.to_rfc3339(), "2003-07-01T10:52:37+02:00");
  // A body that is not inside a multipart keeps its final line break, unlike the multipart bodies
  // in the tests below.
  EXPECT_EQ(m.body_text, "Hi Bob\r\n");
  EXPECT_FALSE(m.body_html.has_value());
  EXPECT_TRUE(m.seen);
  EXPECT_FALSE(m.from_me);
  EXPECT_EQ(m.folder, "INBOX");
}

TEST(Parse, SenderFallbacksAndGroups) {
  struct Case {
    std::string from_header;  // empty: no From header at all
    std::string address;
    std::optional<std::string> name;
  };
  const std::string ph(kPlaceholderSender);
  // The first mailbox decides: "Blank <>" gives the placeholder even though a usable address
  // follows it. An empty group holds no mailbox and is passed over, so carol in the next group is
  // found. Group names such as "Team" never become the display name, and a name of blanks counts
  // as none.
  const Case cases[] = {
      {"", ph, std::nullopt},
      {"From: \n", ph, std::nullopt},
      {"From: Blank <>, real@example.org\n", ph, std::nullopt},
      {"From: Team: alice@example.org, bob@example.org;\n", "alice@example.org", std::nullopt},
      {"From: Empty: ;, Next: carol@example.org;\n", "carol@example.org", std::nullopt},
      {"From: \"   \" <dave@example.org>\n", "dave@example.org", std::nullopt},
  };
  for (const auto& c : cases) {
    // Each from_header brings its own line end, so the empty one leaves the header out altogether
    // rather than adding a blank line, which would end the header block early.
    auto p = parse(crlf(c.from_header + "Subject: x\n\nbody\n"));
    EXPECT_EQ(p.message.from.address, c.address) << c.from_header;
    EXPECT_EQ(p.message.from.display_name, c.name) << c.from_header;
  }
}

TEST(Parse, LastOccurrenceOfRepeatedHeadersWins) {
  auto p = parse(crlf(
      "From: first@example.org\nFrom: second@example.org\n"
      "Subject: one\nSubject: two\n"
      "Date: Mon, 1 Jan 2024 00:00:00 +0000\nDate: Wed, 3 Jan 2024 12:00:00 -0500\n"
      "Message-ID: <a@x>\nMessage-ID: <b@x>\n\nbody\n"));
  EXPECT_EQ(p.message.from.address, "second@example.org");
  EXPECT_EQ(p.message.subject, "two");
  EXPECT_EQ(p.message.date.to_rfc3339(), "2024-01-03T12:00:00-05:00");
  EXPECT_EQ(p.message.id, "b@x");
}

TEST(Parse, MissingOrGarbageDateIsTheEpoch) {
  // 31 Feb has the right form but is no calendar day, so it must fail like plain garbage and not
  // roll over into March.
  for (std::string header : {"", "Date: yesterday-ish\n", "Date: 31 Feb 2024 10:00:00 +0000\n"}) {
    auto p = parse(crlf("From: a@b\n" + header + "\nbody\n"));
    EXPECT_EQ(p.message.date.unix_seconds, 0) << header;
    EXPECT_EQ(p.message.date.offset_seconds, 0) << header;
  }
}

TEST(Parse, HtmlOnlyMessageGetsTextRendering) {
  auto p = parse(crlf(
      "From: shop@example.com\nContent-Type: text/html; charset=utf-8\n\n"
      "<html><head><style>p{}</style></head><body><p>Your <b>order</b></p><p>shipped</p>"
      "<script>evil()</script></body></html>\n"));
  ASSERT_TRUE(p.message.body_html.has_value());
  EXPECT_NE(p.message.body_html->find("<b>order</b>"), std::string::npos);
  // Style and script contents are left out, the inline <b> adds no break, and two paragraphs are
  // parted by one line feed with none at the end.
  EXPECT_EQ(p.message.body_text, "Your order\nshipped");
}

TEST(Parse, AlternativeGivesBothBodies) {
  auto p = parse(crlf(
      "From: a@example.org\nMIME-Version: 1.0\n"
      "Content-Type: multipart/alternative; boundary=XX\n\n"
      "--XX\nContent-Type: text/plain; charset=iso-8859-1\nContent-Transfer-Encoding: quoted-printable\n\n"
      "caf=E9\n"
      "--XX\nContent-Type: text/html; charset=utf-8\n\n<p>caf\xc3\xa9</p>\n"
      "--XX--\n"));
  // The latin-1 byte E9 comes out as the UTF-8 pair C3 A9. No line break follows, because in MIME
  // the break before a boundary line belongs to the boundary.
  EXPECT_EQ(p.message.body_text, "caf\xc3\xa9");
  ASSERT_TRUE(p.message.body_html.has_value());
  EXPECT_NE(p.message.body_html->find("caf\xc3\xa9"), std::string::npos);
  // Both alternatives became bodies, so neither may be listed as an attachment as well.
  EXPECT_TRUE(p.message.attachments.empty());
}

TEST(Parse, AttachmentsWithNamesTypesAndDecodedSizes) {
  auto p = parse(crlf(
      "From: a@example.org\nSubject: =?iso-8859-1?q?R=E9sum=E9?=\nMIME-Version: 1.0\n"
      "Content-Type: multipart/mixed; boundary=B\n\n"
      "--B\nContent-Type: text/plain\n\nsee attached\n"
      "--B\nContent-Type: application/pdf; name=\"report.pdf\"\nContent-Transfer-Encoding: base64\n\n"
      "SGVsbG8gd29ybGQh\n"
      "--B\nContent-Disposition: attachment\nContent-Transfer-Encoding: base64\n\nAAEC\n"
      "--B\nContent-Type: message/rfc822\n\nFrom: inner@example.org\nSubject: inner\n\ninner body\n"
      "--B--\n"));
  const auto& a = p.message.attachments;
  // Still the outer subject: the headers of the attached message must not overwrite it.
  EXPECT_EQ(p.message.subject, "R\xc3\xa9sum\xc3\xa9");
  EXPECT_EQ(p.message.body_text, "see attached");
  // Attachments and payloads run in parallel, entry i of one describing entry i of the other. Both
  // sizes are asserted before the indexing below.
  ASSERT_EQ(a.size(), 3u);
  ASSERT_EQ(p.payloads.size(), 3u);
  EXPECT_EQ(a[0].filename, "report.pdf");
  EXPECT_EQ(a[0].content_type, "application/pdf");
  EXPECT_EQ(a[0].size, 12u);  // "Hello world!" decoded, not the 16 base64 bytes
  EXPECT_EQ(std::string(p.payloads[0].begin(), p.payloads[0].end()), "Hello world!");
  // This part gives neither a name nor a type, so both values are fallbacks. Its size is again the
  // decoded one: four base64 characters make three bytes.
  EXPECT_EQ(a[1].filename, "attachment");
  EXPECT_EQ(a[1].content_type, "application/octet-stream");
  EXPECT_EQ(a[1].size, 3u);
  EXPECT_EQ(a[2].content_type, "message/rfc822");
  std::string inner(p.payloads[2].begin(), p.payloads[2].end());
  // An attached message is delivered as its source text, headers included, not as its body alone.
  EXPECT_NE(inner.find("Subject: inner"), std::string::npos);
  EXPECT_EQ(a[2].size, p.payloads[2].size());
}

// Shapes real mail takes that the MIME parser alone gets wrong.
TEST(Parse, HeaderNameAndPartDecodingOfRealWorldShapes) {
  using Field = std::function<std::string(const ParsedMessage&)>;
  // Each case names the one string it compares through a Field, which lets subjects, bodies,
  // senders, file names and payloads share one table. Where the value may be missing the function
  // returns "(none)", so a lost attachment shows as a mismatch instead of an access past the end.
  const Field subject = [](const ParsedMessage& p) { return p.message.subject; };
  const Field body = [](const ParsedMessage& p) { return p.message.body_text; };
  const Field name = [](const ParsedMessage& p) {
    return p.message.attachments.empty() ? std::string("(none)") : p.message.attachments[0].filename;
  };
  const Field sender = [](const ParsedMessage& p) { return p.message.from.display_name.value_or("(none)"); };
  const Field payload = [](const ParsedMessage& p) {
    return p.payloads.empty() ? std::string("(none)") : std::string(p.payloads[0].begin(), p.payloads[0].end());
  };
  // Only the headers go through crlf(); `content` is inserted byte for byte. That matters for
  // `inner`, which has CRLF already and would get doubled carriage returns. The CRLF added after
  // the content belongs to the closing boundary, so the expected payload is exactly `content`.
  auto with_part = [](const std::string& part_headers, const std::string& content) {
    return crlf("From: a@example.org\nSubject: files\nMIME-Version: 1.0\n"
                "Content-Type: multipart/mixed; boundary=\"b1\"\n\n--b1\nContent-Type: text/plain\n\nsee\n--b1\n" +
                part_headers + "\n\n") +
           content + "\r\n--b1--\r\n";
  };
  // The folded header, the missing space after "X-Odd:" and the missing final line break would all
  // be lost if the attachment were written anew from parsed fields.
  const std::string inner =
      crlf("From: in@example.org\nContent-Type: text/plain;\n charset=utf-8\nX-Odd:value\n\nline one");
  struct Case {
    const char* what;
    std::string raw;
    Field field;
    std::string expected;
  };
  // Adjacent encoded words have to be joined as bytes before the charset is applied: in the q case
  // C3 ends the first word and BC opens the second, and only together do they make one character.
  // Control characters turn into spaces, a run such as 0D 0A into a single one. In the last case
  // the first line that is no header starts the body, so "more: lines" stays body text although it
  // looks like a header.
  const Case cases[] = {
      {"character split across two base64 words",
       crlf("From: a@b\nSubject: =?UTF-8?B?UmU6IENhZsM=?=\n =?utf-8?B?qSBvcGVucw==?= today\n\nx\n"), subject,
       "Re: Caf\u00e9 opens today"},
      {"character split across two q words",
       crlf("From: a@b\nSubject: =?utf-8?q?Gr=C3?= =?utf-8?q?=BC=C3=9Fe?=\n\nx\n"), subject, "Gr\u00fc\u00dfe"},
      {"encoded and raw control characters in a subject",
       crlf("From: a@b\nSubject: =?utf-8?q?Invoice=0D=0ANo._42?=\tdue=?utf-8?q?=07?=\n\nx\n"), subject,
       "Invoice No. 42 due"},
      {"encoded control characters in a display name",
       crlf("From: =?utf-8?Q?Alice=0D=0AEvil?= <a@x>\n\nx\n"), sender, "Alice Evil"},
      {"encoded NUL in an RFC 2231 file name",
       with_part("Content-Type: application/pdf\nContent-Disposition: attachment;\n"
                 " filename*=utf-8''report%00final.pdf",
                 "AAEC"),
       name, "report final.pdf"},
      {"encoded NUL in an encoded-word name",
       with_part("Content-Type: application/pdf; name=\"=?utf-8?q?a=00b.pdf?=\"", "AAEC"), name, "a b.pdf"},
      {"name in an unknown charset",
       with_part("Content-Type: text/plain; name=\"=?x-unknown?q?caf=E9.txt?=\"\nContent-Disposition: attachment",
                 "x"),
       name, "caf\uFFFD.txt"},
      {"RFC 2231 continuations in latin-1",
       with_part("Content-Type: application/octet-stream\nContent-Disposition: attachment;\n"
                 " filename*0*=iso-8859-1''r%E9sum;\n filename*1=\"e final.doc\"",
                 "AAEC"),
       name, "r\u00e9sume final.doc"},
      {"attached message keeps its own bytes", with_part("Content-Type: message/rfc822", inner), payload, inner},
      {"base64 without its final padding",
       with_part("Content-Type: application/octet-stream\nContent-Transfer-Encoding: base64", "SGVsbG8g\r\nd29ybGQ"),
       payload, "Hello world"},
      {"header block without a blank line", crlf("From: a@b\nSubject: x\nThis is the body\nmore: lines\n"), body,
       "This is the body\r\nmore: lines\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.field(parse(c.raw)), c.expected) << c.what;
}

TEST(Parse, IdentityWithoutMessageIdIsAStableHash) {
  std::string raw = crlf("From: a@example.org\nSubject: no id\n\nbody\n");
  auto first = parse(raw).message.id;
  // "hash:" takes 5 characters and the hexadecimal digits 16, which makes 21.
  EXPECT_EQ(first.size(), 21u);
  EXPECT_EQ(first.rfind("hash:", 0), 0u);
  // The search starts at index 5, behind the prefix, whose "s" and "h" are not hexadecimal digits.
  EXPECT_EQ(first.find_first_not_of("0123456789abcdef", 5), std::string::npos);
  EXPECT_EQ(parse(raw).message.id, first);
  // The mail ends in "body\r\n", so the third character from the end is the "y". Only the body
  // changes, which shows that the hash covers it and not just the headers.
  raw[raw.size() - 3] = 'X';
  EXPECT_NE(parse(raw).message.id, first);
  // An empty Message-ID counts as a missing one.
  EXPECT_EQ(parse(crlf("From: a@b\nMessage-ID: <>\n\nx\n")).message.id.rfind("hash:", 0), 0u);
}

TEST(Parse, CallerFieldsAreCopied) {
  // Calls the parser directly because parse() always passes "INBOX" as the folder.
  auto p = parse_message_full(bytes(crlf("From: a@b\n\nx\n")), core::Uuid::new_v4(), "Archive/2024", true);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->message.folder, "Archive/2024");
  EXPECT_TRUE(p->message.is_trashed);
}

TEST(AddrToEmail, TrimsAndDropsBlankParts) {
  // Without an address there is no result, however good the name is. A blank name only loses the
  // name.
  EXPECT_FALSE(addr_to_email("Name", std::nullopt));
  EXPECT_FALSE(addr_to_email("Name", "   "));
  auto e = addr_to_email("  ", " X@Y.org ");
  ASSERT_TRUE(e);
  EXPECT_EQ(e->address, "X@Y.org");
  EXPECT_FALSE(e->display_name);
}

// A display name stays one line whatever control characters it carries,
// and one without any is kept as it is.
TEST(AddrToEmail, NamesOnOneLine) {
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"Ann", "Ann"},
      {" Ann Example ", "Ann Example"},
      {"Ann\r\n Folded", "Ann  Folded"},
      {"A\tB", "A B"},
      {"A\x01\x02" "B", "A B"},
      {"\xC2\x85X", "X"},
      {"\xC2\xA9 Co", "\xC2\xA9 Co"},
      {"Caf\xC3\xA9", "Caf\xC3\xA9"},
      {"\x7F", std::nullopt},
      {"", std::nullopt},
      // marks that turn a name around or break it are dropped
      {"Ann\u202Egnp.exe", "Anngnp.exe"},
      {"\u202A\u202B\u202C\u202D Ann", "Ann"},
      {"\u2066Ann\u2067\u2068\u2069", "Ann"},
      {"\u200EAnn\u200F", "Ann"},
      {"Ann\u2028Bob\u2029", "AnnBob"},
      {"\xEF\xBB\xBF\u061CAnn", "Ann"},
      {"\u202E", std::nullopt},
      {"\u05D0\u05D1 Ann", "\u05D0\u05D1 Ann"},
  };
  for (const auto& [name, display] : cases) {
    auto e = addr_to_email(name, "a@x.org");
    ASSERT_TRUE(e) << name;
    EXPECT_EQ(e->display_name, display) << name;
  }
}

// Display names and subjects drop the marks that make them read as
// something else, however the header carries them.
TEST(Parse, NamesAndSubjectsDropMarksThatTurnThemAround) {
  // The marks come both as encoded words and as raw UTF-8, since cleaning has to happen after
  // decoding to catch the first kind.
  const struct {
    std::string headers;
    std::string name;
    std::string subject;
  } cases[] = {
      {"From: =?utf-8?q?Bank=E2=80=AEknaB?= <a@x.org>\nSubject: =?utf-8?q?Invoice=E2=80=AEfdp.exe?=\n", "BankknaB",
       "Invoicefdp.exe"},
      {"From: \"Ann \xE2\x80\xA8" "Bob\" <a@x.org>\nSubject: a\xE2\x80\xA9" "b \xE2\x81\xA6" "c\xE2\x81\xA9\n",
       "Ann Bob", "ab c"},
      {"From: =?utf-8?b?4oCP4oCOQW5u?= <a@x.org>\nSubject: =?utf-8?q?=E2=80=AA=E2=80=ABx=E2=80=AC?=\n", "Ann", "x"},
      {"From: Ann <a@x.org>\nSubject: plain\n", "Ann", "plain"},
  };
  for (const auto& c : cases) {
    const auto p = parse(crlf(c.headers + "\nbody\n"));
    EXPECT_EQ(p.message.from.display_name, c.name) << c.headers;
    EXPECT_EQ(p.message.subject, c.subject) << c.headers;
    // The header-only reader must give the same name and subject as the full parse, or a mail
    // would look different depending on which one read it.
    auto h = parse_header_block(bytes(crlf(c.headers + "\n")), core::Uuid(), "INBOX", false);
    ASSERT_TRUE(h) << c.headers;
    EXPECT_EQ(h->message.from.display_name, c.name) << c.headers;
    EXPECT_EQ(h->message.subject, c.subject) << c.headers;
  }
}

TEST(MailDate, ReadsTheFormsMailCarries) {
  struct Case {
    const char* text;
    const char* rfc3339;  // nullptr: not a date
  };
  // Missing seconds read as zero. Of the two-digit years, 69 and 97 fall in the 1900s and 06 in
  // the 2000s. A named zone gives its offset, PST being -08:00, and the bracketed comment is
  // ignored. Second 60 is held at 59, so the leap second does not move the date into 2017.
  const Case cases[] = {
      {"Tue, 1 Jul 2003 10:52:37 +0200", "2003-07-01T10:52:37+02:00"},
      {"1 Jul 2003 10:52 -0330", "2003-07-01T10:52:00-03:30"},
      {"Fri, 21 Nov 97 09:55:06 GMT", "1997-11-21T09:55:06+00:00"},
      {"Thu, 13 Feb 69 23:32:54 -0330", "1969-02-13T23:32:54-03:30"},
      {"Mon, 2 Jan 06 15:04:05 PST (Pacific)", "2006-01-02T15:04:05-08:00"},
      {"Wed, 31 Dec 2016 23:59:60 +0000", "2016-12-31T23:59:59+00:00"},
      {"Sun, 29 Feb 2023 10:00:00 +0000", nullptr},
      {"Sun, 10 Foo 2023 10:00:00 +0000", nullptr},
      {"10 Jan 2023 25:00:00 +0000", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    auto d = parse_mail_date(c.text);
    if (c.rfc3339) {
      ASSERT_TRUE(d) << c.text;
      EXPECT_EQ(d->to_rfc3339(), c.rfc3339) << c.text;
    } else {
      EXPECT_FALSE(d) << c.text;
    }
  }
}

TEST(SipHash, MatchesThePublishedVectorAndPadsHex) {
  std::vector<std::uint8_t> msg;
  // Fifteen bytes make one full 8-byte word and a tail of seven, so the padding of the last word
  // is tested too. The keys are the bytes 00 to 0f read as two little-endian words.
  for (std::uint8_t i = 0; i < 15; ++i) msg.push_back(i);
  // SipHash-2-4 reference vector (key 00..0f, message 00..0e).
  EXPECT_EQ(detail::siphash(0x0706050403020100ULL, 0x0f0e0d0c0b0a0908ULL, 2, 4, msg), 0xa129ca6149be45e5ULL);
  EXPECT_EQ(hex16(0xabc), "0000000000000abc");
}

TEST(HtmlText, DeepNestingAndHostileMarkupStayBounded) {
  std::string deep;
  for (int i = 0; i < 20000; ++i) deep += "<span>";
  deep += "x";
  EXPECT_EQ(html_to_text(deep), "x");
  // A block element breaks the line on both sides, so "c" stands alone although no <br> surrounds
  // it.
  EXPECT_EQ(html_to_text("a<br>b<div>c</div>d &amp; e"), "a\nb\nc\nd & e");
}

// Shapes that take the tree builder tens of seconds render as text at once.
TEST(HtmlText, HostileShapesStillRenderTheirText) {
  auto repeat = [](std::string_view piece, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += piece;
    return out;
  };
  // The attribute names all differ, so none can be dropped as a duplicate.
  std::string attributes = "<p";
  for (int i = 0; i < 100000; ++i) attributes += " a" + std::to_string(i) + "=1";
  // Each <b> is still open when its <div> closes, and HTML parsing reopens such elements in what
  // follows. It limits only identical ones, so the differing ids let the list grow with each
  // round.
  std::string misnested;
  for (int i = 0; i < 5000; ++i) misnested += "<div><b id=" + std::to_string(i) + "></div>";
  struct Case {
    std::string html;
    std::string text;
  };
  // "<!-->", "<!--->" and "--!>" all end a comment; a scan for a plain "-->" would swallow the
  // text behind them. The "<" inside the script must not open a tag. `attributes` starts with
  // "<p", which substr(2) removes where the case writes its own.
  const Case cases[] = {
      {repeat("<div>", 100000) + "deep &amp; down", "deep & down"},
      {repeat("<span/>", 100000) + "x<br>y", "x\ny"},
      {attributes + ">wide</p><script>if (a < b) x();</script><p>after &#x263A;", "wide\nafter \u263A"},
      {misnested + "bold", "bold"},
      {repeat("<div>", 300) + "<head><title>t</title></head>a<p>b</p><!-- <p>c --><li>d", "a\nb\nd"},
      // Comments and SVG titles end where the tokenizer ends them.
      {"<!-->" + repeat("<div>", 100000) + "x", "x"},
      {"<!--->" + repeat("<div>", 100000) + "x", "x"},
      {"<!-- a --!>" + repeat("<div>", 100000) + "x", "x"},
      {"<!--><p" + attributes.substr(2) + ">x", "x"},
      {"<svg><title>" + repeat("<div>", 100000) + "</title></svg>x", "x"},
  };
  // No time limit is checked, so slowness shows only as a long run. The label is cut to 40
  // characters because the inputs run to hundreds of thousands.
  for (const auto& c : cases) EXPECT_EQ(html_to_text(c.html), c.text) << c.html.substr(0, 40);
}

}  // namespace
}  // namespace vandorelle::providers::parse
