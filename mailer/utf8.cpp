/*
 * Decides whether bytes form well-formed UTF-8 and repairs them if not. One function measures the
 * sequence at the front of the input; the other two walk the input by repeatedly asking it and
 * dropping what it measured.
 */
#include "mailer/utf8.hpp"

#include <cstdint>

namespace vandorelle::mailer {

std::size_t utf8_sequence_length(std::string_view s) {
  if (s.empty()) return 0;
  auto b0 = static_cast<std::uint8_t>(s[0]);
  if (b0 < 0x80) return 1;
  std::size_t n = (b0 >= 0xC2 && b0 <= 0xDF) ? 2 : (b0 >= 0xE0 && b0 <= 0xEF) ? 3 : (b0 >= 0xF0 && b0 <= 0xF4) ? 4 : 0;
  // The size check comes before any later byte is read, so a sequence cut off by the end of the
  // input counts as invalid.
  if (n == 0 || s.size() < n) return 0;
  auto b1 = static_cast<std::uint8_t>(s[1]);
  // Second-byte ranges exclude overlong forms, surrogates and code points above U+10FFFF.
  std::uint8_t lo = 0x80, hi = 0xBF;
  if (b0 == 0xE0) lo = 0xA0;
  if (b0 == 0xED) hi = 0x9F;
  if (b0 == 0xF0) lo = 0x90;
  if (b0 == 0xF4) hi = 0x8F;
  if (b1 < lo || b1 > hi) return 0;
  for (std::size_t i = 2; i < n; ++i) {
    if ((static_cast<std::uint8_t>(s[i]) & 0xC0) != 0x80) return 0;
  }
  return n;
}

bool is_valid_utf8(std::string_view s) {
  while (!s.empty()) {
    auto n = utf8_sequence_length(s);
    if (n == 0) return false;
    s.remove_prefix(n);
  }
  return true;
}

std::string lossy_utf8(std::string_view s) {
  std::string out;
  bool in_bad = false;
  while (!s.empty()) {
    auto n = utf8_sequence_length(s);
    if (n == 0) {
      // A run of bad bytes gives one mark: 61 FF FE 62 becomes a, U+FFFD, b.
      if (!in_bad) out += "\xEF\xBF\xBD";
      in_bad = true;
      s.remove_prefix(1);
      continue;
    }
    in_bad = false;
    out.append(s.substr(0, n));
    s.remove_prefix(n);
  }
  return out;
}

}  // namespace vandorelle::mailer
