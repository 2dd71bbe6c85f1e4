/*
 * Generates, parses and prints 128-bit identifiers. Parsing picks a form by the text's length,
 * strips any wrapper and reduces the hyphenated form to 32 digits that one routine turns into
 * bytes. Each helper relies on the length its caller has checked and indexes without further
 * tests. The offset passed along counts the characters stripped in front, so that errors give
 * positions in the full text.
 */
#include "core/uuid.hpp"

#include <sys/random.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace vandorelle::core {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// hex must hold at least 32 characters.
std::expected<Uuid, std::string> parse_simple(std::string_view hex, std::size_t offset) {
  std::array<std::uint8_t, 16> bytes{};
  for (std::size_t i = 0; i < 32; ++i) {
    int v = hex_value(hex[i]);
    if (v < 0) {
      return std::unexpected("invalid character: expected [0-9a-fA-F-], found `" + std::string(1, hex[i]) +
                             "` at " + std::to_string(offset + i + 1));
    }
    // Even positions fill the high half of a byte and odd ones the low half: "4f" gives 0x40, then
    // 0x4F. The OR relies on the bytes starting at zero.
    bytes[i / 2] = static_cast<std::uint8_t>(bytes[i / 2] | (v << (i % 2 == 0 ? 4 : 0)));
  }
  return Uuid(bytes);
}

std::expected<Uuid, std::string> parse_hyphenated(std::string_view s, std::size_t offset) {
  static constexpr std::size_t kGroups[] = {8, 4, 4, 4, 12};
  std::string hex;
  std::size_t pos = 0;
  for (std::size_t g = 0; g < 5; ++g) {
    if (g > 0) {
      // A missing hyphen means the group before it ran too long, hence g - 1; groups are numbered
      // from 0.
      if (s[pos] != '-') {
        return std::unexpected("invalid group length in group " + std::to_string(g - 1) + ": expected " +
                               std::to_string(kGroups[g - 1]));
      }
      ++pos;
    }
    for (std::size_t k = 0; k < kGroups[g]; ++k, ++pos) {
      // A hyphen inside a group means it is too short, and k is the digits read so far: "1234567-"
      // reports group 0, expected 8, found 7.
      if (s[pos] == '-') {
        return std::unexpected("invalid group length in group " + std::to_string(g) + ": expected " +
                               std::to_string(kGroups[g]) + ", found " + std::to_string(k));
      }
      hex.push_back(s[pos]);
    }
  }
  auto parsed = parse_simple(hex, offset);
  if (!parsed) {
    // Report the position in the original text rather than in the digits.
    for (std::size_t i = 0; i < s.size(); ++i) {
      // Hyphens shift the count: a bad character right after the first one is digit 9 but
      // character 10 of the text, or 11 when in braces.
      if (s[i] != '-' && hex_value(s[i]) < 0) {
        return std::unexpected("invalid character: expected [0-9a-fA-F-], found `" + std::string(1, s[i]) +
                               "` at " + std::to_string(offset + i + 1));
      }
    }
  }
  return parsed;
}

}  // namespace

void random_bytes(std::uint8_t* out, std::size_t len) {
  std::size_t got = 0;
  while (got < len) {
    // getrandom may deliver fewer bytes than asked, so the loop continues after those already
    // written.
    ssize_t n = getrandom(out + got, len - got, 0);
    if (n < 0) {
      // A signal interrupted the call before it wrote anything, so it is tried again; other errors
      // abort rather than leave the buffer unfilled.
      if (errno == EINTR) continue;
      std::abort();
    }
    got += static_cast<std::size_t>(n);
  }
}

Uuid Uuid::new_v4() {
  std::array<std::uint8_t, 16> b{};
  random_bytes(b.data(), b.size());
  // The high half of byte 6 becomes the version, 0xAB turning into 0x4B; the top two bits of byte
  // 8 become binary 10, 0xFF turning into 0xBF. The other 122 bits stay random.
  b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);
  return Uuid(b);
}

std::expected<Uuid, std::string> Uuid::parse(std::string_view text) {
  static constexpr std::string_view kUrn = "urn:uuid:";
  if (text.size() == 32) return parse_simple(text, 0);
  if (text.size() == 36) return parse_hyphenated(text, 0);
  if (text.size() == 38 && text.front() == '{' && text.back() == '}') {
    return parse_hyphenated(text.substr(1, 36), 1);
  }
  if (text.size() == 45 && text.substr(0, kUrn.size()) == kUrn) {
    return parse_hyphenated(text.substr(kUrn.size()), kUrn.size());
  }
  // Texts of 38 or 45 characters without the expected braces or prefix end here too.
  return std::unexpected("invalid length: expected length 32 for simple format, found " +
                         std::to_string(text.size()));
}

std::string Uuid::to_string() const {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (std::size_t i = 0; i < 16; ++i) {
    // Hyphens before bytes 4, 6, 8 and 10 give groups of 8, 4, 4, 4 and 12 digits.
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    out.push_back(kHex[bytes_[i] >> 4]);
    out.push_back(kHex[bytes_[i] & 0x0F]);
  }
  return out;
}

// True for a default-constructed value, never for one from new_v4, whose version bits are set.
bool Uuid::is_nil() const {
  for (auto b : bytes_) {
    if (b != 0) return false;
  }
  return true;
}

}  // namespace vandorelle::core
