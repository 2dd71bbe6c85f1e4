#pragma once
// Code-point helpers for UTF-8 text: body and display texts count characters,
// not bytes, and never cut inside a character.

#include <cstddef>
#include <string>
#include <string_view>

namespace vandorelle::app_logic::body::utf8 {

// The code point starting at `pos` and its length in bytes. A malformed or
// truncated sequence reads as U+FFFD of length 1, so walks always advance.
struct Decoded {
  char32_t code_point;
  std::size_t length;
};
Decoded decode(std::string_view s, std::size_t pos);

std::size_t count(std::string_view s);
// Byte offset just past the first `n` characters (the whole size when shorter).
std::size_t offset_of(std::string_view s, std::size_t n);

// Unicode White_Space property.
bool is_white_space(char32_t c);
std::string_view trim_start(std::string_view s);
std::string_view trim_end(std::string_view s);

void append(std::string& out, char32_t c);
// `s` with every malformed sequence replaced by U+FFFD.
std::string make_valid(std::string_view s);

}  // namespace vandorelle::app_logic::body::utf8
