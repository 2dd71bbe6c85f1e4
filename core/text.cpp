/*
 * Trims, folds, percent-codes and quotes text held as UTF-8 bytes. Trimming decodes whole
 * characters from both ends, because Unicode white space can take up to three bytes, while the
 * case rules touch single ASCII bytes and so leave multi-byte characters unchanged. fold and
 * has_non_space are built on trim. trim returns a view into the caller's text, which must outlive
 * it; the functions that return std::string own their result.
 */
#include "core/text.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>

namespace vandorelle::core::text {
namespace {

// The range ends at U+200A, so the zero-width space U+200B does not count and trim keeps it.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Decodes the character starting at `i`; `len` gets its byte length.
// Malformed sequences count as one non-space byte.
char32_t decode_at(std::string_view s, std::size_t i, std::size_t& len) {
  auto b = static_cast<std::uint8_t>(s[i]);
  // The lead byte's high bits give the length: 0xE2 >> 4 is 0xE, so three bytes. A continuation
  // byte such as 0x80 matches no pattern and gives 0.
  std::size_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
  if (n == 0 || i + n > s.size()) {
    len = 1;
    // U+FFFD is not white space, so trimming stops at a malformed byte and keeps it.
    return 0xFFFD;
  }
  char32_t c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
  for (std::size_t k = 1; k < n; ++k) {
    auto cb = static_cast<std::uint8_t>(s[i + k]);
    if ((cb & 0xC0) != 0x80) {
      len = 1;
      return 0xFFFD;
    }
    // Each continuation byte adds six bits: E3 80 80 starts as 0x3 and ends as 0x3000, the
    // ideographic space.
    c = (c << 6) | (cb & 0x3F);
  }
  len = n;
  return c;
}

// Start of the character that ends just before `end`.
std::size_t char_start_before(std::string_view s, std::size_t end) {
  // Needs end > 0. Three steps back are enough, since a UTF-8 character has at most four bytes.
  std::size_t i = end - 1;
  std::size_t steps = 0;
  while (i > 0 && steps < 3 && (static_cast<std::uint8_t>(s[i]) & 0xC0) == 0x80) {
    --i;
    ++steps;
  }
  return i;
}

}  // namespace

std::string_view trim(std::string_view s) {
  std::size_t begin = 0;
  while (begin < s.size()) {
    std::size_t len = 0;
    if (!is_white_space(decode_at(s, begin, len))) break;
    begin += len;
  }
  std::size_t end = s.size();
  while (end > begin) {
    std::size_t start = char_start_before(s, end);
    std::size_t len = 0;
    char32_t c = decode_at(s, start, len);
    // The decoded character must reach exactly to end. In "a \x80" the step back lands on the
    // space, whose one byte ends at 2 and not 3, so the stray byte stays.
    if (start + len != end || !is_white_space(c)) break;
    end = start;
  }
  return s.substr(begin, end - begin);
}

std::string percent_decoded(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Both digits must lie inside the text, so a trailing "%4" is copied as it is. Output is not
    // scanned again: "%2541" becomes "%41".
    if (s[i] == '%' && i + 2 < s.size() && hex_digit(s[i + 1]) && hex_digit(s[i + 2])) {
      out.push_back(static_cast<char>(hex_value(s[i + 1]) * 16 + hex_value(s[i + 2])));
      i += 2;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

std::string percent_encoded(std::string_view s, bool (*kept)(char)) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : s) {
    // The unsigned form keeps the table index within 0 to 15: byte 0xE9 gives 14 and 9, written
    // "%E9".
    const auto byte = static_cast<unsigned char>(c);
    if (kept(c)) out.push_back(c);
    else out += {'%', kHex[byte >> 4], kHex[byte & 0xF]};
  }
  return out;
}

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool ascii_iequals(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return std::ranges::equal(a, b, [&](char x, char y) { return lower(x) == lower(y); });
}

std::string fold(std::string_view s) { return ascii_lower(trim(s)); }

bool has_non_space(std::string_view s) { return !trim(s).empty(); }

std::string debug_quoted(std::string_view s) {
  std::string out = "\"";
  for (char ch : s) {
    // Where char is signed, bytes from 0x80 up would be negative and pass the control test below;
    // as unsigned they are copied, so UTF-8 stays readable.
    auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          out += fmt::format("\\u{{{:x}}}", c);
        } else {
          out += ch;
        }
    }
  }
  out += '"';
  return out;
}

}  // namespace vandorelle::core::text
