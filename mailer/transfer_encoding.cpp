#include "mailer/transfer_encoding.hpp"

#include <openssl/evp.h>

#include <algorithm>

namespace vandorelle::mailer {
namespace {

constexpr std::size_t kMaxSevenBitLine = 75;
constexpr std::size_t kMaxEncodedLine = 76;

bool is_ascii(std::string_view s) {
  return std::ranges::all_of(s, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool has_long_line(std::string_view s) {
  std::size_t line = 0;
  for (char c : s) {
    line = c == '\n' ? 1 : line + 1;  // the line feed counts toward the line it starts
    if (line > kMaxSevenBitLine) return true;
  }
  return false;
}

bool mostly_binary(std::string_view s) {
  auto odd = std::ranges::count_if(s, [](char ch) {
    auto c = static_cast<unsigned char>(ch);
    return c >= 0x80 || (c < 0x20 && c != '\t') || c == 0x7F;
  });
  return static_cast<std::size_t>(odd) * 3 > s.size();
}

std::string base64_lines(std::string_view content) {
  constexpr std::size_t kChunk = kMaxEncodedLine / 4 * 3;  // 57 bytes -> one 76-character line
  std::string out((content.size() / kChunk + 1) * (kMaxEncodedLine + 2) + 1, '\0');
  std::size_t at = 0;
  for (std::size_t i = 0; i < content.size(); i += kChunk) {
    auto piece = content.substr(i, kChunk);
    at += static_cast<std::size_t>(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data() + at),
                                                   reinterpret_cast<const unsigned char*>(piece.data()),
                                                   static_cast<int>(piece.size())));
    out[at++] = '\r';
    out[at++] = '\n';
  }
  out.resize(at);
  return out;
}

bool qp_literal(unsigned char c) { return (c >= 33 && c <= 126 && c != '=') || c == ' ' || c == '\t'; }

// One line (without its CRLF), soft-broken so no output line exceeds 76.
// `soft_end`: the line will be closed by a soft break, which needs room too.
void qp_line(std::string_view line, bool soft_end, std::string& out) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::size_t col = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    auto c = static_cast<unsigned char>(line[i]);
    bool last = i + 1 == line.size();
    // White space at the end of a line would be stripped in transit.
    bool literal = qp_literal(c) && !(last && (c == ' ' || c == '\t'));
    std::size_t width = literal ? 1 : 3;
    // Keep room for the "=" of a soft break unless this is the line's last token.
    if (col + width > kMaxEncodedLine - (last && !soft_end ? 0 : 1)) {
      out += "=\r\n";
      col = 0;
    }
    if (literal) {
      out += static_cast<char>(c);
    } else {
      out += '=';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
    col += width;
  }
}

// Content without a final line end ends in a soft break, so the line end
// that SMTP needs after it does not become part of the text.
std::string quoted_printable(std::string_view content) {
  std::string out;
  out.reserve(content.size() + content.size() / 16 + 8);
  while (!content.empty()) {
    auto end = content.find("\r\n");
    qp_line(content.substr(0, end), end == std::string_view::npos, out);
    if (end == std::string_view::npos) {
      out += "=\r\n";
      break;
    }
    out += "\r\n";
    content.remove_prefix(end + 2);
  }
  return out;
}

}  // namespace

std::string_view header_value(TransferEncoding encoding) {
  switch (encoding) {
    case TransferEncoding::SevenBit: return "7bit";
    case TransferEncoding::QuotedPrintable: return "quoted-printable";
    case TransferEncoding::Base64: return "base64";
  }
  return "base64";
}

TransferEncoding choose_encoding(std::string_view content) {
  if (is_ascii(content) && !has_long_line(content)) return TransferEncoding::SevenBit;
  return mostly_binary(content) ? TransferEncoding::Base64 : TransferEncoding::QuotedPrintable;
}

TransferEncoding choose_attachment_encoding(std::string_view content) {
  return is_ascii(content) ? choose_encoding(content) : TransferEncoding::Base64;
}

std::string normalize_line_ends(std::string_view content) {
  std::string out;
  out.reserve(content.size() + content.size() / 32);
  for (std::size_t i = 0; i < content.size(); ++i) {
    char c = content[i];
    if (c == '\r') {
      if (i + 1 < content.size() && content[i + 1] == '\n') ++i;
      out += "\r\n";
    } else if (c == '\n') {
      out += "\r\n";
    } else {
      out += c;
    }
  }
  return out;
}

std::string encode_content(std::string_view content, TransferEncoding encoding) {
  switch (encoding) {
    case TransferEncoding::SevenBit: return std::string(content);
    case TransferEncoding::QuotedPrintable: return quoted_printable(content);
    case TransferEncoding::Base64: return base64_lines(content);
  }
  return base64_lines(content);
}

}  // namespace vandorelle::mailer
