/*
 * Walks UTF-8 text one code point at a time. Counting, offsets, trimming and repair all step by
 * the length decode returns, so they agree on what one character is, even in malformed input. A
 * bad byte counts as one character, and the walk resumes at the byte after it.
 */
#include "app-logic/body/utf8.hpp"

#include <glib.h>

namespace vandorelle::app_logic::body::utf8 {

namespace {

constexpr Decoded kInvalid{0xFFFD, 1};

bool continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

}  // namespace

// `pos` must be below s.size(), as the lead byte is read unchecked. For E2 82 AC the lead gives 2,
// the next byte makes it 0x82 and the last 0x20AC, the euro sign.
Decoded decode(std::string_view s, std::size_t pos) {
  const auto lead = static_cast<unsigned char>(s[pos]);
  if (lead < 0x80) return {lead, 1};
  std::size_t len = 0;
  char32_t cp = 0;
  // The smallest value that needs this many bytes: C0 80 decodes to 0, below 0x80, and is refused
  // as overlong.
  char32_t min = 0;
  if ((lead & 0xE0) == 0xC0) {
    len = 2, cp = lead & 0x1F, min = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    len = 3, cp = lead & 0x0F, min = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    len = 4, cp = lead & 0x07, min = 0x10000;
  } else {
    return kInvalid;
  }
  if (pos + len > s.size()) return kInvalid;
  for (std::size_t i = 1; i < len; ++i) {
    const auto b = static_cast<unsigned char>(s[pos + i]);
    if (!continuation(b)) return kInvalid;
    cp = (cp << 6) | (b & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not characters.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return kInvalid;
  return {cp, len};
}

std::size_t count(std::string_view s) {
  std::size_t n = 0;
  for (std::size_t pos = 0; pos < s.size(); pos += decode(s, pos).length) ++n;
  return n;
}

std::size_t offset_of(std::string_view s, std::size_t n) {
  std::size_t pos = 0;
  for (; pos < s.size() && n > 0; --n) pos += decode(s, pos).length;
  return pos;
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::string_view trim_start(std::string_view s) {
  std::size_t pos = 0;
  while (pos < s.size()) {
    const auto d = decode(s, pos);
    if (!is_white_space(d.code_point)) break;
    pos += d.length;
  }
  return s.substr(pos);
}

std::string_view trim_end(std::string_view s) {
  // Scans forwards and remembers the end of the last character that is not white space; text that
  // is all white space gives an empty view.
  std::size_t keep = 0;
  for (std::size_t pos = 0; pos < s.size();) {
    const auto d = decode(s, pos);
    pos += d.length;
    if (!is_white_space(d.code_point)) keep = pos;
  }
  return s.substr(0, keep);
}

void append(std::string& out, char32_t c) {
  // g_unichar_to_utf8 needs room for six bytes and adds no terminator, so the returned length is
  // what bounds the copy.
  gchar bytes[6];
  out.append(bytes, static_cast<std::size_t>(g_unichar_to_utf8(static_cast<gunichar>(c), bytes)));
}

std::string make_valid(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t pos = 0; pos < s.size();) {
    const auto d = decode(s, pos);
    // The length tells an error from a U+FFFD really present in the text, which takes three bytes
    // and is copied as it stands. A truncated E2 82 yields two replacements, one per byte.
    if (d.code_point == 0xFFFD && d.length == 1) {
      append(out, 0xFFFD);
    } else {
      out.append(s.substr(pos, d.length));
    }
    pos += d.length;
  }
  return out;
}

}  // namespace vandorelle::app_logic::body::utf8
