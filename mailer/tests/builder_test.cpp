/*
 * Builds messages and parses the result again with GMime, so that headers, parts and decoded text
 * are checked as a receiving program would see them. Most tests start from the valid message of
 * simple() and change the fields they are about. Raw output is compared only where the bytes
 * themselves matter, such as line ends, pure ASCII and repeated formatting.
 */
#include "tests/support/temp_dir.hpp"
#include "mailer/builder.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>

#include "mailer/tests/gmime_view.hpp"

namespace vandorelle::mailer {
namespace {

using core::model::EmailAddress;
using testing::ParsedMessage;
using Names = std::vector<std::string>;

// The default body has a bare \n, so tests can see it turn into CRLF, and is short ASCII, so it
// needs no MIME headers.
OutgoingMessage simple(std::string body = "Hello there.\nSee you.") {
  return OutgoingMessage::create({"me@home.example", "Me Myself"}, {{"you@work.example", std::nullopt}}, "Plans",
                                 std::move(body));
}

// A failed build is recorded and the test goes on with an empty message, so later checks may fail
// too; look at the first failure. The error is read only when the check fails, as the streamed
// part is not evaluated otherwise.
BuiltMessage build_ok(const OutgoingMessage& m) {
  auto built = build_message(m);
  EXPECT_TRUE(built.has_value()) << built.error().to_string();
  return built.value_or(BuiltMessage{});
}

// Shape check: '#' a digit, '%' a letter, '^' a hex digit, '*' a letter or
// digit, anything else itself.
bool matches(std::string_view text, std::string_view shape) {
  // Equal lengths are required first, which also keeps shape[i] in range below.
  if (text.size() != shape.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The <cctype> functions are undefined for negative values, which a plain char above 0x7F can
    // have.
    unsigned char c = static_cast<unsigned char>(text[i]);
    bool ok = shape[i] == '#'   ? std::isdigit(c)
              : shape[i] == '%' ? std::isalpha(c)
              : shape[i] == '^' ? std::isxdigit(c)
              : shape[i] == '*' ? std::isalnum(c)
                                : c == static_cast<unsigned char>(shape[i]);
    if (!ok) return false;
  }
  return true;
}

struct TempDir : vandorelle::testing::TempDir {
  std::filesystem::path write(const std::string& name, const std::string& bytes) const {
    auto p = path() / name;
    // Binary mode keeps the bytes as given. The temporary stream closes at the end of this
    // statement, so the file is complete before its path is returned.
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
};

TEST(BuildMessage, PlainAsciiMessageHasItsHeadersInOrder) {
  auto built = build_ok(simple());
  ParsedMessage parsed(built.to_string());
  // The exact list also proves an absence: a short ASCII body gets neither MIME-Version nor
  // Content-Type.
  EXPECT_EQ(parsed.header_names(), (Names{"From", "Subject", "Date", "To", "Message-ID", "Content-Transfer-Encoding"}));
  EXPECT_EQ(parsed.header("From"), "Me Myself <me@home.example>");
  EXPECT_EQ(parsed.header("To"), "you@work.example");
  EXPECT_EQ(parsed.header("Content-Transfer-Encoding"), "7bit");
  EXPECT_TRUE(matches(parsed.header("Date"), "%%%, ## %%% #### ##:##:## +0000")) << parsed.header("Date");
  // Date and Message-ID vary from build to build, so only the blank line and the body are looked
  // for in the raw text.
  EXPECT_NE(built.to_string().find("\r\n\r\nHello there.\r\nSee you."), std::string::npos);
  EXPECT_EQ(built.envelope.from, "me@home.example");
  EXPECT_EQ(built.envelope.to, (Names{"you@work.example"}));
}

TEST(BuildMessage, AllHeadersInOrderWithCcReplyIdsAndTrimmedAddresses) {
  auto m = simple();
  m.to = {{" a@x.example ", "Ann"}, {"b@x.example", std::nullopt}};
  m.cc = {{"c@y.example", "Doe, Cy"}};
  m.in_reply_to = "<parent@x.example>";
  m.references = {"<root@x.example>", "<mid@x.example>", "<parent@x.example>"};
  auto built = build_ok(m);
  ParsedMessage parsed(built.to_string());
  EXPECT_EQ(parsed.header_names(), (Names{"From", "Subject", "Date", "To", "Cc", "In-Reply-To", "References",
                                          "Message-ID", "Content-Transfer-Encoding"}));
  EXPECT_EQ(parsed.header("To"), "Ann <a@x.example>, b@x.example");
  // Without the quotes, the comma in the name would split this entry into two mailboxes.
  EXPECT_EQ(parsed.header("Cc"), "\"Doe, Cy\" <c@y.example>");
  EXPECT_EQ(parsed.header("In-Reply-To"), "<parent@x.example>");
  EXPECT_EQ(parsed.header("References"), "<root@x.example> <mid@x.example> <parent@x.example>");
  // The envelope holds bare, trimmed addresses without names, those of To first and then those of
  // Cc.
  EXPECT_EQ(built.envelope.to, (Names{"a@x.example", "b@x.example", "c@y.example"}));

  m.references = {"<only@x.example>"};
  EXPECT_EQ(ParsedMessage(build_ok(m).to_string()).header("References"), "<only@x.example>");
}

// Each step repairs the fault reported before, so that the next one shows: no To entry, then the
// sender, then To, then Cc. The first step also proves that a Cc entry does not make up for an
// empty To list.
TEST(BuildMessage, RefusesEmptyToAndReportsTheFirstBadAddress) {
  auto m = simple();
  m.to.clear();
  m.cc = {{"c@y.example", std::nullopt}};
  m.from.address = "broken";
  EXPECT_EQ(build_message(m).error().to_string(), "failed to build message: message has no recipients");

  m.to = {{"bad to", std::nullopt}};
  m.cc = {{"bad cc", std::nullopt}};
  EXPECT_EQ(build_message(m).error().to_string(),
            R"(failed to build message: invalid address "broken": Missing domain or user)");
  m.from.address = "me@home.example";
  EXPECT_EQ(build_message(m).error().to_string(),
            R"(failed to build message: invalid address "bad to": Missing domain or user)");
  m.to = {{"ok@x.example", std::nullopt}};
  EXPECT_EQ(build_message(m).error().to_string(),
            R"(failed to build message: invalid address "bad cc": Missing domain or user)");
}

TEST(BuildMessage, NonAsciiTextDeclaresUtf8AndSurvivesTheTrip) {
  auto m = simple("On se voit au café ? Ça marche.\nÀ bientôt");
  m.subject = "Café ☕ demain";
  m.from.display_name = "Zoë Ångström";
  auto built = build_ok(m);
  ParsedMessage parsed(built.to_string());
  EXPECT_EQ(parsed.header_names(), (Names{"From", "Subject", "Date", "To", "Message-ID", "MIME-Version", "Content-Type",
                                          "Content-Transfer-Encoding"}));
  EXPECT_EQ(parsed.header("Content-Type"), "text/plain; charset=utf-8");
  EXPECT_EQ(parsed.header("Subject"), "Café ☕ demain");
  InternetAddressList* from = g_mime_message_get_from(parsed.get());
  // The name is read from the parsed address object, so this also proves that the encoded words
  // still form a single mailbox with its name.
  EXPECT_STREQ(internet_address_get_name(internet_address_list_get_address(from, 0)), "Zoë Ångström");
  EXPECT_EQ(testing::text_of(parsed.parts()[0]), "On se voit au café ? Ça marche.\r\nÀ bientôt");
  // Only 7bit text goes without MIME headers; the raw bytes are all ASCII.
  auto raw = built.to_string();
  EXPECT_TRUE(std::ranges::all_of(raw, [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
}

// Pure ASCII is not enough for 7bit: a line of 120 characters calls for another encoding, and with
// it the MIME headers.
TEST(BuildMessage, LongAsciiLinesAreQuotedPrintableWithMimeHeaders) {
  auto built = build_ok(simple(std::string(120, 'z') + "\nend"));
  ParsedMessage parsed(built.to_string());
  EXPECT_EQ(parsed.header("Content-Transfer-Encoding"), "quoted-printable");
  EXPECT_EQ(parsed.header("MIME-Version"), "1.0");
  // Decoding has to remove the soft line breaks that the encoding put in, so the 120 characters
  // come back as one line.
  EXPECT_EQ(testing::text_of(parsed.parts()[0]), std::string(120, 'z') + "\r\nend");
}

TEST(BuildMessage, MessageIdIsOnTheSenderDomainAndStableAcrossFormatting) {
  auto built = build_ok(simple());
  // Formatting twice gives the same text, so the id and the date must be settled when the message
  // is built, not when it is written out.
  EXPECT_EQ(built.to_string(), built.to_string());
  auto id = *built.headers.find("Message-ID");
  // Hex digits in groups of 8, 4, 4, 4 and 12, the shape of a UUID, followed by the domain of the
  // From address.
  EXPECT_TRUE(matches(id, "<^^^^^^^^-^^^^-^^^^-^^^^-^^^^^^^^^^^^@home.example>")) << id;
  // Two builds of the same input must still get different ids.
  EXPECT_NE(*build_ok(simple()).headers.find("Message-ID"), id);
}

TEST(BuildMessage, AttachmentsMakeAMultipartWithTypesNamesAndEncodings) {
  TempDir dir;
  std::string binary;
  // 7 and 256 share no factor, so the low bytes run through all 256 values in the first 256 steps.
  // The data thus holds NUL, bare CR and bare LF, which would show any change to line ends.
  for (int i = 0; i < 600; ++i) binary += static_cast<char>(i * 7);
  auto m = simple("See the files.");
  // The four names cover an upper-case extension, a plain text file, a non-ASCII name without
  // extension, and a name that is not valid UTF-8 because of its lone E9 byte.
  m.attachments = {dir.write("report.PDF", binary), dir.write("notes.txt", "line one\nline two\n"),
                   dir.write("résumé", "plain"), dir.write(std::string("caf\xE9.log"), "x")};
  auto built = build_ok(m);
  ParsedMessage parsed(built.to_string());
  auto names = parsed.header_names();
  // Just the first four and the last two names are compared; what stands between them is left open
  // here.
  EXPECT_EQ(Names(names.begin(), names.begin() + 4), (Names{"From", "Subject", "Date", "To"}));
  EXPECT_EQ(Names(names.end() - 2, names.end()), (Names{"MIME-Version", "Content-Type"}));
  EXPECT_TRUE(matches(parsed.header("Content-Type"), "multipart/mixed; boundary=\"" + std::string(40, '*') + "\""))
      << parsed.header("Content-Type");

  auto parts = parsed.parts();
  // An ASSERT, because the parts are indexed below: one for the body and four for the attachments.
  ASSERT_EQ(parts.size(), 5u);
  EXPECT_EQ(testing::header_names(parts[0]), (Names{"Content-Type", "Content-Transfer-Encoding"}));
  EXPECT_EQ(testing::header(parts[0], "Content-Type"), "text/plain; charset=utf-8");
  EXPECT_EQ(testing::text_of(parts[0]), "See the files.");
  struct Expect {
    const char* name;
    const char* type;
    const char* encoding;
    std::string content;
  };
  // Text files get CRLF line ends while the binary one comes back byte for byte. The name that is
  // not UTF-8 is replaced by "attachment", yet its type is still text/plain, unlike that of the
  // file without an extension.
  const Expect expect[] = {{"report.PDF", "application/pdf", "base64", binary},
                           {"notes.txt", "text/plain", "7bit", "line one\r\nline two\r\n"},
                           {"résumé", "application/octet-stream", "7bit", "plain"},
                           {"attachment", "text/plain", "7bit", "x"}};
  for (std::size_t i = 0; i < 4; ++i) {
    // Part 0 is the body, so attachment i is part i + 1; the order of the attachments is kept.
    auto* part = parts[i + 1];
    EXPECT_EQ(testing::header_names(part), (Names{"Content-Disposition", "Content-Type", "Content-Transfer-Encoding"}));
    EXPECT_STREQ(g_mime_part_get_filename(GMIME_PART(part)), expect[i].name);
    EXPECT_EQ(testing::header(part, "Content-Type"), expect[i].type);
    EXPECT_EQ(testing::header(part, "Content-Transfer-Encoding"), expect[i].encoding);
    EXPECT_EQ(testing::decoded_content(part), expect[i].content) << expect[i].name;
  }
}

TEST(BuildMessage, UnreadableAttachmentFailsWithItsPath) {
  TempDir dir;
  auto m = simple();
  // A readable file comes first, so this proves that one bad attachment fails the whole build.
  m.attachments = {dir.write("ok.txt", "fine"), dir.path() / "missing.pdf"};
  auto built = build_message(m);
  ASSERT_FALSE(built.has_value());
  EXPECT_EQ(built.error().kind(), MailerError::Kind::Attachment);
  EXPECT_EQ(built.error().to_string(),
            "could not read attachment " + (dir.path() / "missing.pdf").string() + ": No such file or directory");
  // A directory exists but cannot be read as a file, so it has to be reported with its own reason
  // and not attached as empty.
  m.attachments = {dir.path()};
  EXPECT_EQ(build_message(m).error().to_string(),
            "could not read attachment " + dir.path().string() + ": Is a directory");
}

}  // namespace
}  // namespace vandorelle::mailer
