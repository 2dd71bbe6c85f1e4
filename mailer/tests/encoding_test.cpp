// Transfer-encoding choice, line ends, header text and attachment naming.
#include <gtest/gtest.h>

#include <string>

#include "mailer/content_type.hpp"
#include "mailer/header_text.hpp"
#include "mailer/transfer_encoding.hpp"

namespace vandorelle::mailer {
namespace {

// Pins the exact results of the functions that turn content, header text and file names into
// message text, mostly by comparing whole strings. The first tests cover the choice of a transfer
// encoding, the normalising of line ends and the encoding itself, which treats only CRLF as a line
// end. The rest cover content types, dates, folding, encoded words, quoting and percent escapes in
// header values. The functions are called directly on strings and the tests share no state, so
// their order does not matter.
TEST(ChooseEncoding, FollowsAsciiLineLengthAndBinaryShare) {
  struct Case {
    std::string content;
    TransferEncoding text;
    TransferEncoding attachment;
  };
  using E = TransferEncoding;
  // A line may count up to 75. In the fourth row the line feed sets the count to 1 and 74 letters
  // bring it to 75; the fifth row reaches 76 and loses 7bit. After that, Base64 is chosen when
  // more than a third of the bytes are control or non-ASCII bytes. Tabs are not counted among
  // them, so the indented row stays quoted-printable.
  const Case cases[] = {
      {"hello\nworld\n", E::SevenBit, E::SevenBit},
      {std::string(75, 'a'), E::SevenBit, E::SevenBit},
      {std::string(76, 'a'), E::QuotedPrintable, E::QuotedPrintable},
      // The line feed in front of a line counts toward it.
      {"x\n" + std::string(74, 'a'), E::SevenBit, E::SevenBit},
      {"x\n" + std::string(75, 'a'), E::QuotedPrintable, E::QuotedPrintable},
      {"Café au lait with the whole team", E::QuotedPrintable, E::Base64},
      {"café", E::Base64, E::Base64},  // two of five bytes are not ASCII
      {std::string(76, '\x01'), E::Base64, E::Base64},
      {"\t\tindented " + std::string(70, 'b'), E::QuotedPrintable, E::QuotedPrintable},
      {"", E::SevenBit, E::SevenBit},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(choose_encoding(c.content), c.text) << c.content;
    // The two choices differ only in the long "Café" row, because an attachment with a non-ASCII
    // byte goes to Base64 however small the share.
    EXPECT_EQ(choose_attachment_encoding(c.content), c.attachment) << c.content;
  }
}

TEST(LineEnds, LfCrAndCrlfAllBecomeCrlf) {
  EXPECT_EQ(normalize_line_ends("a\nb\r\nc\rd\r"), "a\r\nb\r\nc\r\nd\r\n");
  // A CR takes a directly following LF with it, so the pair gives one line end and the second LF
  // gives another. An empty line survives.
  EXPECT_EQ(normalize_line_ends("\r\n\n"), "\r\n\r\n");
}

TEST(QuotedPrintable, EscapesAndKeepsLinesShort) {
  // A space or tab is escaped only as the last character of its line. The content ends in CRLF, so
  // no soft break is added after it.
  EXPECT_EQ(encode_content("a=b \r\nc\t\r\n", TransferEncoding::QuotedPrintable), "a=3Db=20\r\nc=09\r\n");
  // Without a final CRLF each output line keeps one column for a soft break. The 148 letters split
  // into 75 and 73, and "=C3" would make 76, so it moves to a third line instead of being cut.
  auto long_line = encode_content(std::string(148, 'x') + "\xC3\xA9", TransferEncoding::QuotedPrintable);
  std::size_t start = 0;
  while (start < long_line.size()) {
    auto end = long_line.find("\r\n", start);
    if (end == std::string::npos) end = long_line.size();
    EXPECT_LE(end - start, 76u);
    start = end + 2;
  }
  EXPECT_TRUE(long_line.ends_with("=C3=A9=\r\n"));
}

TEST(Base64, WritesLinesOf76) {
  // 57 input bytes fill one line of 76 characters. The other 43 bytes give a second line of 60,
  // which is also closed by CRLF.
  auto out = encode_content(std::string(100, '\xff'), TransferEncoding::Base64);
  EXPECT_EQ(out.find("\r\n"), 76u);
  EXPECT_TRUE(out.ends_with("\r\n"));
}

TEST(ContentType, ByLowerCasedExtension) {
  struct Case {
    const char* path;
    const char* type;
    const char* name;
  };
  // Only the text after the last dot counts, and a leading or trailing dot gives no extension.
  // Type and name are settled separately: the Latin-1 path keeps text/plain although its name is
  // replaced.
  const Case cases[] = {
      {"/tmp/report.PDF", "application/pdf", "report.PDF"},
      {"photo.jpeg", "image/jpeg", "photo.jpeg"},
      {"/x/notes", "application/octet-stream", "notes"},
      {"/x/.profile", "application/octet-stream", ".profile"},
      {"archive.tar.gz", "application/octet-stream", "archive.tar.gz"},
      {"data.Csv", "text/csv", "data.Csv"},
      {"page.HTM", "text/html", "page.HTM"},
      {"letter.docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document", "letter.docx"},
      {"trailing.", "application/octet-stream", "trailing."},
      {"/x/..", "application/octet-stream", "attachment"},
      {"caf\xE9.txt", "text/plain", "attachment"},  // Latin-1 name: not UTF-8
  };
  for (const auto& c : cases) {
    EXPECT_EQ(content_type_for(c.path), c.type) << c.path;
    EXPECT_EQ(attachment_file_name(c.path), c.name) << c.path;
  }
}

TEST(HeaderText, DateIsRfc5322InUtc) {
  EXPECT_EQ(rfc5322_date(1797273902), "Mon, 14 Dec 2026 18:45:02 +0000");
  EXPECT_EQ(rfc5322_date(0), "Thu, 01 Jan 1970 00:00:00 +0000");
}

TEST(HeaderText, PlainTextFoldsAtSpacesWithinTheLine) {
  std::string subject;
  for (int i = 0; i < 30; ++i) subject += "word" + std::to_string(i) + " ";
  auto value = unstructured_value("Subject", subject);
  std::string unfolded;
  // `first` keeps the position of the first fold and stays npos if the value is a single line.
  std::size_t start = 0, first = std::string::npos;
  while (true) {
    auto end = value.find("\r\n", start);
    auto line = value.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // The first line also holds "Subject: ", which is 9 characters that are not part of the value.
    EXPECT_LE(line.size() + (start == 0 ? 9 : 0), 78u);
    if (first == std::string::npos) first = end;
    unfolded += line;
    if (end == std::string::npos) break;
    start = end + 2;
  }
  EXPECT_NE(first, std::string::npos);
  // Unfolding drops just the CRLF, so this holds only if a fold reuses a space of the subject and
  // neither adds nor loses one.
  EXPECT_EQ(unfolded, subject);
}

TEST(HeaderText, NonAsciiAndControlsBecomeEncodedWords) {
  EXPECT_EQ(unstructured_value("Subject", "Ça va"), "=?utf-8?b?w4dhIHZh?=");
  auto injected = unstructured_value("Subject", "Hi\r\nBcc: e@evil.example");
  EXPECT_EQ(injected.find("\r\nBcc"), std::string::npos);
  // Text that already looks like an encoded word is encoded once more, so a reader shows it
  // literally instead of decoding it.
  EXPECT_EQ(unstructured_value("Subject", "=?utf-8?q?x?="), "=?utf-8?b?PT91dGYtOD9xP3g/PQ==?=");
}

TEST(HeaderText, MailboxesQuoteOrEncodeTheirNames) {
  std::vector<Mailbox> list = {{"Ann Lee", "ann@a.example"},
                               {"Doe, John", "john@b.example"},
                               {"Zoë", "zoe@c.example"},
                               {std::nullopt, "bare@d.example"},
                               {"say \"hi\"", "q@e.example"}};
  // Folds fall between entries. With "To: " the first line has 58 characters, and the 38 of the
  // next entry would make 96, past 78.
  EXPECT_EQ(mailbox_list_value("To", list),
            "Ann Lee <ann@a.example>, \"Doe, John\" <john@b.example>,\r\n =?utf-8?b?Wm/Dqw==?= <zoe@c.example>, "
            "bare@d.example,\r\n \"say \\\"hi\\\"\" <q@e.example>");
}

TEST(HeaderText, IdsKeepOnlyPrintableAscii) {
  // Spaces inside an id are dropped together with line ends and non-ASCII bytes, so a space in the
  // result always separates two ids.
  EXPECT_EQ(id_list_value("References", {"<a@x>", "<b@x>\r\nBcc: e@evil.example", "<c\xC3\xA9@x>"}),
            "<a@x> <b@x>Bcc:e@evil.example <c@x>");
}

TEST(HeaderText, AttachmentNamesAreQuotedOrRfc2231) {
  // Printable ASCII stays in a quoted string with its quotes escaped. A control character is
  // enough to switch to the percent-encoded form, as the line feed below shows.
  EXPECT_EQ(attachment_disposition("a \"b\".pdf"), "attachment; filename=\"a \\\"b\\\".pdf\"");
  EXPECT_EQ(attachment_disposition("ré sumé.pdf"), "attachment; filename*=utf-8''r%C3%A9%20sum%C3%A9.pdf");
  EXPECT_EQ(attachment_disposition("a\nb"), "attachment; filename*=utf-8''a%0Ab");
}

}  // namespace
}  // namespace vandorelle::mailer
