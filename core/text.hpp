#pragma once
// Text rules shared by the domain model: Unicode white-space trimming and
// ASCII-only lower-casing, both on UTF-8 bytes.

#include <string>
#include <string_view>

namespace vandorelle::core::text {

// One-byte ASCII rules, the same in every reader of outside text.
constexpr char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
// A C0 control or a space: what URL parsers strip from a URL's ends.
constexpr bool c0_or_space(char c) { return static_cast<unsigned char>(c) <= 0x20; }
// The value of a hexadecimal digit, or -1.
constexpr int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
constexpr bool hex_digit(char c) { return hex_value(c) >= 0; }

// Removes leading and trailing characters with the Unicode White_Space property.
std::string_view trim(std::string_view s);
// Lower-cases A-Z only; every other byte is kept.
std::string ascii_lower(std::string_view s);
// Whether the two are equal when A-Z count as a-z.
bool ascii_iequals(std::string_view a, std::string_view b);
// trim + ascii_lower: the comparison form of addresses and domains.
std::string fold(std::string_view s);
// "%XY" with two hexadecimal digits replaced by that byte; a "%" not followed
// by two hexadecimal digits is kept as it is.
std::string percent_decoded(std::string_view s);
// Every byte for which `kept` is false written as "%XY" (upper-case digits).
std::string percent_encoded(std::string_view s, bool (*kept)(char));
// True when `s` holds something other than Unicode white space.
bool has_non_space(std::string_view s);

// The debug form of a text for error messages: in double quotes, with '"',
// '\\', line breaks, tabs, NUL and other control characters escaped, so
// that outside text shows exactly and cannot break the message apart.
std::string debug_quoted(std::string_view s);

}  // namespace vandorelle::core::text
