/*
 * Filters or locates characters that a one-line text must not hold. Both public scans decode
 * strictly from the front and ask the same predicate about each character, so they agree on what
 * is unsafe; one skips past a hit and goes on, the other stops there.
 */
#include "core/text_marks.hpp"

#include <optional>

namespace vandorelle::core::text {
namespace {

struct Decoded {
  char32_t code_point;
  std::size_t length;
};

// Strict UTF-8: overlong forms, surrogates and truncated sequences are
// invalid (an overlong "/" must not pass as something else).
std::optional<Decoded> decode_utf8(std::string_view s, std::size_t i) {
  const auto lead = static_cast<unsigned char>(s[i]);
  if (lead < 0x80) return Decoded{lead, 1};
  std::size_t length = 0;
  char32_t min = 0;
  char32_t cp = 0;
  if ((lead & 0xE0) == 0xC0) length = 2, min = 0x80, cp = lead & 0x1F;
  else if ((lead & 0xF0) == 0xE0) length = 3, min = 0x800, cp = lead & 0x0F;
  else if ((lead & 0xF8) == 0xF0) length = 4, min = 0x10000, cp = lead & 0x07;
  else return std::nullopt;
  if (i + length > s.size()) return std::nullopt;
  for (std::size_t k = 1; k < length; ++k) {
    const auto c = static_cast<unsigned char>(s[i + k]);
    if ((c & 0xC0) != 0x80) return std::nullopt;
    cp = (cp << 6) | (c & 0x3F);
  }
  // min is the smallest value that needs this length: C0 AF decodes to 0x2F, below 0x80, and is
  // refused as overlong.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
  return Decoded{cp, length};
}

bool safe(const std::optional<Decoded>& decoded) { return decoded && !unsafe_mark(decoded->code_point); }

}  // namespace

bool unsafe_mark(char32_t cp) {
  // The test is on code points, so U+0085 is caught in its two-byte form C2 85.
  const bool control = cp < 0x20 || (cp >= 0x7F && cp <= 0x9F);
  const bool bidi = cp == 0x061C || cp == 0x200E || cp == 0x200F || (cp >= 0x202A && cp <= 0x202E) ||
                    (cp >= 0x2066 && cp <= 0x2069);
  const bool separator = cp == 0x2028 || cp == 0x2029;
  return control || bidi || separator || cp == 0xFEFF;
}

std::string without_unsafe_marks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto decoded = decode_utf8(text, i);
    // An invalid sequence advances by one byte only, so in "\xE2y" the "y" is still read and kept.
    const std::size_t length = decoded ? decoded->length : 1;
    if (safe(decoded)) out.append(text.substr(i, length));
    i += length;
  }
  return out;
}

std::size_t first_unsafe_mark(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto decoded = decode_utf8(text, i);
    // Must come before the length is read, as an invalid sequence has none. Everything before i is
    // whole characters, so cutting there splits none.
    if (!safe(decoded)) break;
    i += decoded->length;
  }
  return i;
}

}  // namespace vandorelle::core::text
