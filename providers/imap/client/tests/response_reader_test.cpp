// The response reader and parser: typed results for real server lines, the
// same results whatever the byte pieces, and clear errors for hostile input.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "providers/imap/client/response_reader.hpp"

namespace vandorelle::providers::imap::client {
namespace {

// Feeds server bytes to a `ResponseReader` in pieces of a chosen size and collects the typed
// responses, stopping at the first error. The other helpers build on this: one demands a single
// good response, one extracts the error text, and one compares whole input with byte-by-byte
// input. The tests use them to show that piece boundaries do not matter, that literals are told
// apart from look-alike text, and that malformed or oversized input gives a bounded error. Where
// the timing of results matters, a test drives the reader directly, alternating `feed` and `next`.
std::vector<ImapResult<Response>> read_all(std::string_view bytes, std::size_t piece) {
  ResponseReader reader;
  std::vector<ImapResult<Response>> out;
  // `piece` must be above zero or the loop would not advance. The last piece may be shorter, as
  // substr stops at the end of the input.
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    reader.feed(bytes.substr(at, piece));
    // One piece can complete several responses, so the reader is drained before it is fed again.
    while (auto r = reader.next()) {
      const bool failed = !r->has_value();
      out.push_back(std::move(*r));
      // A failed reader keeps returning its error, so without this return the inner loop would
      // never end.
      if (failed) return out;
    }
  }
  return out;
}

Response one(std::string_view line) {
  auto all = read_all(line, line.size());
  EXPECT_EQ(all.size(), 1u) << line;
  // The ASSERT macros need a void function, so a failure is recorded here and a placeholder
  // returned. A caller expecting another type then gets an exception from std::get.
  if (all.empty() || !all[0]) {
    ADD_FAILURE() << line << (all.empty() ? "" : all[0].error().description());
    return OtherResponse{};
  }
  return *all[0];
}

std::string error_of(std::string_view bytes) {
  auto all = read_all(bytes, bytes.size());
  // An error can only be the last entry, because reading stops there. Input that yields no
  // response at all also gives "no error", which then fails the caller's comparison.
  if (all.empty() || all.back()) return "no error";
  return all.back().error().description();
}

// A session's worth of real replies (greeting to logout), with literals.
const std::string kTranscript =
    "* OK [CAPABILITY IMAP4rev1 SASL-IR LOGIN-REFERRALS ID ENABLE IDLE LITERAL+ AUTH=PLAIN] Dovecot ready.\r\n"
    "a1 OK [CAPABILITY IMAP4rev1 UIDPLUS MOVE SPECIAL-USE] Logged in\r\n"
    "* LIST (\\HasNoChildren \\Sent) \"/\" Sent\r\n"
    "* LIST (\\Noselect \\HasChildren) \"/\" {7}\r\n[Gmail]\r\n"
    "* FLAGS (\\Answered \\Flagged \\Deleted \\Seen \\Draft)\r\n"
    "* OK [PERMANENTFLAGS (\\Answered \\Flagged \\Deleted \\Seen \\Draft \\*)] Flags permitted.\r\n"
    "* 3 EXISTS\r\n* 0 RECENT\r\n"
    "* OK [UIDVALIDITY 1700000000] UIDs valid\r\n* OK [UIDNEXT 4] Predicted next UID\r\n"
    "a2 OK [READ-WRITE] Select completed (0.001 + 0.000 secs).\r\n"
    "* SEARCH 1 2 3\r\n"
    "* 1 FETCH (UID 1 FLAGS (\\Seen) BODY[HEADER] {24}\r\nSubject: hi\r\nFrom: a\r\n\r\n)\r\n"
    "* 2 FETCH (FLAGS () UID 2 BODY[] NIL)\r\n"
    "+ \r\n"
    "* BYE Logging out\r\n";

TEST(ResponseReader, GivesTheSameResponsesWhateverThePieces) {
  const auto whole = read_all(kTranscript, kTranscript.size());
  // Sixteen responses, not sixteen lines: the folder name literal and the header literal contain
  // or follow line breaks that do not end a response.
  ASSERT_EQ(whole.size(), 16u);
  for (const auto& r : whole) ASSERT_TRUE(r.has_value()) << r.error().description();
  // A piece of 1 splits every CRLF, literal announcement and literal; the larger sizes move the
  // cuts to other places.
  for (const std::size_t piece : {1u, 2u, 3u, 7u, 64u}) {
    const auto pieces = read_all(kTranscript, piece);
    ASSERT_EQ(pieces.size(), whole.size()) << piece;
    for (std::size_t i = 0; i < whole.size(); ++i) {
      // This compares just the kind of response, so the literal's content is checked separately
      // below.
      EXPECT_EQ(pieces[i]->index(), whole[i]->index()) << "piece " << piece << " response " << i;
    }
    // Index 12 is the first FETCH, whose 24 literal bytes include three line breaks that must
    // survive.
    const auto& fetch = std::get<FetchResponse>(*pieces[12]);
    EXPECT_EQ(fetch.items.at(0).value.text, "Subject: hi\r\nFrom: a\r\n\r\n");
  }
}

TEST(ResponseReader, WaitsForTheLiteralBeforeParsing) {
  ResponseReader reader;
  // Two of the seven literal bytes are here. The next feed brings the other five, CRLF included,
  // yet the response is complete only once the closing parenthesis and its line end arrive.
  reader.feed("* 1 FETCH (UID 9 BODY[] {7}\r\nab");
  EXPECT_FALSE(reader.next().has_value());
  reader.feed("c\r\nde");
  EXPECT_FALSE(reader.next().has_value());
  reader.feed(")\r\n");
  auto r = reader.next();
  // The outer test says a response is ready, the inner one that it parsed.
  ASSERT_TRUE(r && *r);
  EXPECT_EQ(std::get<FetchResponse>(**r).items.at(0).value.text, "abc\r\nde");
}

TEST(ResponseParser, TypesRealLines) {
  {
    auto r = std::get<TaggedResponse>(one("A7 NO [ALREADYEXISTS] Mailbox already exists\r\n"));
    EXPECT_EQ(r.tag, "A7");
    EXPECT_EQ(r.body.status, ResponseStatus::No);
    // The bracketed code is split off, so the text begins after it.
    EXPECT_EQ(r.body.code->text(), "ALREADYEXISTS");
    EXPECT_EQ(r.body.text, "Mailbox already exists");
  }
  {
    auto r = std::get<UntaggedStatus>(one("* ok [uidnext 42] next\r\n"));  // lower-case atoms are legal
    // Code names are stored in upper case, so code that looks them up needs one spelling.
    EXPECT_EQ(r.body.code->name, "UIDNEXT");
    EXPECT_EQ(r.body.code->number(), 42u);
  }
  {
    auto r = std::get<TaggedResponse>(one("A1 OK\r\n"));
    // A bare status has no text at all, which is distinct from an empty one.
    EXPECT_FALSE(r.body.text.has_value());
    EXPECT_FALSE(r.body.code.has_value());
  }
  {
    auto r = std::get<ListResponse>(one("* list (\\HasNoChildren) NIL \"a \\\"q\\\" \\\\b\"\r\n"));
    // NIL in the delimiter position means that there is none, and the backslash escapes in the
    // quoted name are undone.
    EXPECT_FALSE(r.delimiter.has_value());
    EXPECT_EQ(r.name, "a \"q\" \\b");
  }
  {
    // Extended data after the name is accepted but must not leak into the name.
    auto r = std::get<ListResponse>(one("* LIST (\\HasNoChildren) \".\" INBOX.Sent (\"CHILDINFO\" (\"SUBSCRIBED\"))\r\n"));
    EXPECT_EQ(r.name, "INBOX.Sent");
    EXPECT_EQ(r.delimiter, ".");
  }
  {
    // UID and flags go to their own fields wherever they stand, which leaves the header as item 0.
    // The UID is the largest 32-bit value, and "$Junk" counts as a flag like any other.
    auto r = std::get<FetchResponse>(one("* 5 fetch (uid 4294967295 flags (\\Seen $Junk) rfc822.header {3}\r\nx\r\n)\r\n"));
    EXPECT_EQ(r.seq, 5u);
    EXPECT_EQ(r.uid, 4294967295u);
    EXPECT_EQ(r.flags->size(), 2u);
    EXPECT_EQ(r.items.at(0).name, "RFC822.HEADER");
  }
  {
    auto r = std::get<FetchResponse>(one("* 1 FETCH (BODY[HEADER.FIELDS (SUBJECT)] \"s\" UID 3)\r\n"));
    // The blank and parentheses inside the brackets belong to the item name and do not split it.
    EXPECT_EQ(r.items.at(0).name, "BODY[HEADER.FIELDS (SUBJECT)]");
  }
  EXPECT_EQ(std::get<SearchResponse>(one("* SEARCH\r\n")).numbers.size(), 0u);
  // The parenthesised MODSEQ part is skipped, so its number is not mistaken for a third hit.
  EXPECT_EQ(std::get<SearchResponse>(one("* SEARCH 5 3 (MODSEQ 917162500)\r\n")).numbers.size(), 2u);
  EXPECT_EQ(std::get<CountResponse>(one("* 44 EXPUNGE\r\n")).kind, CountResponse::Kind::Expunge);
  EXPECT_EQ(std::get<ContinuationRequest>(one("+ go ahead\r\n")).text, "go ahead");
  // Unlike a status, a continuation without text gives an empty string.
  EXPECT_EQ(std::get<ContinuationRequest>(one("+\r\n")).text, "");
  EXPECT_EQ(std::get<CapabilityResponse>(one("* CAPABILITY imap4rev1 uidplus\r\n")).names.at(1), "UIDPLUS");
}

TEST(ResponseParser, RefusesMalformedInputWithTheBytesConcerned) {
  struct Case {
    std::string bytes;
    std::string complaint;
  };
  // Both missing and surplus parentheses count as unbalanced. In the bracket case a literal sits
  // inside the open section, and the 200 nested lists are themselves balanced, so depth alone must
  // cause that error.
  const std::vector<Case> cases = {
      {"* LIST (\\Noselect \"/\" foo\r\n", "unbalanced parentheses"},
      {"* 1 FETCH (UID 1))\r\n", "unbalanced parentheses"},
      {"* 1 FETCH (UID 1 FLAGS (\\Seen)\r\n", "unbalanced parentheses"},
      {"* SEARCH 1 4294967296\r\n", "number out of range"},
      {"* LIST () \"/\" \"unterminated\r\n", "unterminated quoted string"},
      {"A1 MAYBE fine\r\n", "unknown completion status"},
      {"* 1 FETCH (BODY[HEADER {3}\r\nabc)\r\n", "unbalanced brackets"},
      {"* 1 FETCH (X " + std::string(200, '(') + std::string(200, ')') + ")\r\n", "lists nested too deeply"},
  };
  for (const auto& c : cases) {
    const std::string error = error_of(c.bytes);
    // Only the start is compared here, as the quoted bytes differ per case; the check after the
    // loop covers one message in full.
    EXPECT_TRUE(error.starts_with("io: " + c.complaint + " during parsing of \"")) << c.bytes << " -> " << error;
  }
  EXPECT_EQ(error_of("* 1 FETCH (UID 1))\r\n"), R"(io: unbalanced parentheses during parsing of "* 1 FETCH (UID 1))\r\n")");
}

// What one response line reads as: a short summary of the typed value, or the error.
std::string summary(const ImapResult<Response>& r) {
  // Errors become ordinary strings too, so they can be compared in the same list as values.
  if (!r) return r.error().description();
  if (const auto* s = std::get_if<UntaggedStatus>(&*r)) return "status " + s->body.text.value_or("");
  if (const auto* s = std::get_if<TaggedResponse>(&*r)) return "tagged " + s->body.text.value_or("");
  if (const auto* s = std::get_if<ContinuationRequest>(&*r)) return "continue " + s->text;
  if (const auto* s = std::get_if<ListResponse>(&*r)) return "list " + s->name;
  if (const auto* s = std::get_if<CountResponse>(&*r)) return "count " + std::to_string(s->number);
  return "other";
}

// Every response of `bytes` summarised, the same whether fed whole or a byte at a time.
std::vector<std::string> summaries(std::string_view bytes) {
  std::vector<std::string> out;
  for (const auto& r : read_all(bytes, bytes.size())) out.push_back(summary(r));
  std::vector<std::string> bytewise;
  for (const auto& r : read_all(bytes, 1)) bytewise.push_back(summary(r));
  // A mismatch is reported without stopping, and the whole-input result is still returned for the
  // caller's own check.
  EXPECT_EQ(bytewise, out) << bytes;
  return out;
}

TEST(ResponseReader, StatusTextEndingInBracesAnnouncesNoLiteral) {
  struct Case {
    std::string bytes;
    std::vector<std::string> read;
  };
  // Taken as a literal, the first "{5}" would swallow "* 3 E" and the count would be lost. Where
  // nothing follows, the reader would wait and return no response. In the LIST case the five bytes
  // "OK {5" are the name itself and must not be scanned for another announcement.
  const std::vector<Case> cases = {
      {"* OK [ALERT] please read {5}\r\n* 3 EXISTS\r\n", {"status please read {5}", "count 3"}},
      {"* NO quota {0}\r\n* 3 EXISTS\r\n", {"status quota {0}", "count 3"}},
      {"* BYE {5}\r\n", {"status {5}"}},
      {"A1 OK done {5}\r\n* 3 EXISTS\r\n", {"tagged done {5}", "count 3"}},
      {"A1 NO [ALERT] see {12+}\r\n", {"tagged see {12+}"}},
      {"+ more {5}\r\n* 3 EXISTS\r\n", {"continue more {5}", "count 3"}},
      // Where a string may stand, the same ending still announces a literal.
      {"* LIST () \"/\" {5}\r\nOK {5\r\n* 3 EXISTS\r\n", {"list OK {5", "count 3"}},
  };
  for (const auto& c : cases) EXPECT_EQ(summaries(c.bytes), c.read) << c.bytes;
}

TEST(ResponseParser, FolderNamesReadByTheAstringRule) {
  struct Case {
    std::string line;
    std::string name;
  };
  // An unquoted name runs to a blank or the line end, and brackets are ordinary characters in it.
  // NIL and digits in this position are names too, although NIL means "none" as a delimiter.
  const std::vector<Case> cases = {
      {"* LIST () \"/\" brackets]\r\n", "brackets]"},
      {"* LIST () \"/\" ]\r\n", "]"},
      {"* LIST () \"/\" a[b\r\n", "a[b"},
      {"* LIST () \"/\" [Gmail]/Sent\r\n", "[Gmail]/Sent"},
      {"* LIST () \"/\" a]b (\"CHILDINFO\" (\"SUBSCRIBED\"))\r\n", "a]b"},
      {"* LIST () \"/\" \"q]\"\r\n", "q]"},
      {"* LIST () \"/\" {3}\r\nx]y\r\n", "x]y"},
      {"* LIST () \"/\" NIL\r\n", "NIL"},
      {"* LIST () \"/\" 2024\r\n", "2024"},
  };
  for (const auto& c : cases) EXPECT_EQ(summaries(c.line), std::vector<std::string>{"list " + c.name}) << c.line;
  // With nothing after the blank the name is missing, which is an error rather than an empty name.
  EXPECT_EQ(error_of("* LIST () \"/\" \r\n"), R"(io: unexpected end of line during parsing of "* LIST () \"/\" \r\n")");
}

TEST(ResponseParser, SelectNumbersBeyond32BitsAreErrorsNamingTheValue) {
  struct Case {
    std::string line;
    std::string read;  // the number, or the error
  };
  // 4294967295 is the largest value that fits and 0 is accepted as well. The 23-digit number
  // exceeds even 64 bits and must give the same range error, not a wrapped value. A sign, a second
  // number and a missing number each have their own complaint.
  const std::vector<Case> cases = {
      {"* OK [UIDVALIDITY 4294967295] v\r\n", "4294967295"},
      {"* OK [UIDNEXT 0] n\r\n", "0"},
      {"* OK [UIDVALIDITY 4294967296] v\r\n",
       R"(io: number out of range during parsing of "* OK [UIDVALIDITY 4294967296] v\r\n")"},
      {"* OK [UIDNEXT 99999999999999999999999] n\r\n",
       R"(io: number out of range during parsing of "* OK [UIDNEXT 99999999999999999999999] n\r\n")"},
      {"A2 OK [UIDNEXT -1] n\r\n", R"(io: expected a number during parsing of "A2 OK [UIDNEXT -1] n\r\n")"},
      {"* OK [UIDNEXT 5 6] n\r\n", R"(io: unexpected data after the response during parsing of "* OK [UIDNEXT 5 6] n\r\n")"},
      {"* OK [UIDVALIDITY] v\r\n", R"(io: unexpected end of line during parsing of "* OK [UIDVALIDITY] v\r\n")"},
  };
  for (const auto& c : cases) {
    auto all = read_all(c.line, 1);
    ASSERT_EQ(all.size(), 1u) << c.line;
    // 12345 appears in no case, so a code without a number cannot pass unnoticed. The tagged line
    // is expected to fail; had it parsed, std::get would throw.
    const std::string read =
        all[0] ? std::to_string(std::get<UntaggedStatus>(*all[0]).body.code->number().value_or(12345))
               : all[0].error().description();
    EXPECT_EQ(read, c.read) << c.line;
  }
}

TEST(ResponseReader, RefusesAHugeLiteralWithoutWaitingForIt) {
  // The sizes are 2^63, 2^64 and 2^28 + 1, so they cover signed overflow, unsigned overflow and a
  // number that fits but is too large. No literal bytes follow, so the error has to come from the
  // announcement alone.
  for (const std::string size : {"9223372036854775808", "18446744073709551616", "268435457"}) {
    const std::string error = error_of("* 1 FETCH (BODY[] {" + size + "}\r\n");
    EXPECT_TRUE(error.starts_with("io: literal too large during parsing of")) << error;
  }
}

TEST(ResponseReader, RefusesAnEndlessLineWithBoundedMemory) {
  ResponseReader reader;
  const std::string chunk(1 << 20, 'x');
  reader.feed("* OK ");
  std::size_t fed = 0;
  std::optional<ImapResult<Response>> r;
  // No line end is ever sent. The loop ends at the first error, or after 100 MiB so that a reader
  // without a limit fails the test instead of running on.
  while (!(r = reader.next()) && fed < (100u << 20)) {
    reader.feed(chunk);
    fed += chunk.size();
  }
  ASSERT_TRUE(r.has_value()) << "no error after 100 MB";
  ASSERT_FALSE(r->has_value());
  // The limit is noticed at the `next` after the feed that crossed it, hence the allowance of one
  // chunk.
  EXPECT_LE(fed, ResponseReader::kMaxLineBytes + chunk.size());
  const std::string error = r->error().description();
  EXPECT_TRUE(error.starts_with("io: line too long during parsing of \"* OK xxx")) << error.substr(0, 80);
  EXPECT_LT(error.size(), 500u);  // the error quotes only the start of the line
  reader.feed(chunk);
  // Once the line is refused the position in the stream is lost, so more bytes must not bring the
  // reader back to life.
  EXPECT_FALSE(reader.next()->has_value());  // stays failed
}

}  // namespace
}  // namespace vandorelle::providers::imap::client
