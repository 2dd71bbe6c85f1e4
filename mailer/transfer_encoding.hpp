#pragma once
// Choice and application of the Content-Transfer-Encoding of a body part.

#include <string>
#include <string_view>

namespace vandorelle::mailer {

enum class TransferEncoding { SevenBit, QuotedPrintable, Base64 };

// "7bit", "quoted-printable" or "base64".
std::string_view header_value(TransferEncoding encoding);

// 7bit for ASCII whose lines (counting the line feed in front of each line
// but the first) are at most 75 bytes; otherwise quoted-printable, or base64
// when more than a third of the bytes are control characters other than tab,
// or non-ASCII.
TransferEncoding choose_encoding(std::string_view content);
// As choose_encoding, but any non-ASCII byte forces base64.
TransferEncoding choose_attachment_encoding(std::string_view content);

// LF, CR and CRLF line ends all become CRLF.
std::string normalize_line_ends(std::string_view content);

// The content encoded for the wire, lines ended by CRLF. 7bit and
// quoted-printable expect CRLF line ends already (normalize_line_ends).
std::string encode_content(std::string_view content, TransferEncoding encoding);

}  // namespace vandorelle::mailer
