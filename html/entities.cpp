#include "html/entities.hpp"

#include <glib.h>

#include <array>
#include <charconv>
#include <cstdint>

namespace vandorelle::html {
namespace {

struct Entity {
  std::string_view name;
  char32_t code_point;
};
constexpr std::array<Entity, 7> kEntities{
    {{"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}, {"nbsp", 0xA0}, {"shy", 0xAD}}};

void append_utf8(std::string& out, char32_t c) {
  char utf8[6];
  out.append(utf8, static_cast<std::size_t>(g_unichar_to_utf8(static_cast<gunichar>(c), utf8)));
}

// A numeric reference body ("#39", "#x27") as a code point, or U+FFFD.
char32_t numeric_reference(std::string_view body) {
  const bool hex = body.size() > 1 && (body[1] == 'x' || body[1] == 'X');
  const std::string_view digits = body.substr(hex ? 2 : 1);
  std::uint32_t value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, hex ? 16 : 10);
  const bool ok = ec == std::errc{} && end == digits.data() + digits.size() && value > 0 && value <= 0x10FFFF &&
                  !(value >= 0xD800 && value <= 0xDFFF);
  return ok ? static_cast<char32_t>(value) : 0xFFFD;
}

// Decodes the reference at `amp` when it is one; returns the bytes consumed
// (0 when the "&" stands for itself).
std::size_t reference(std::string_view text, std::size_t amp, std::string& out) {
  // Looking only a few bytes ahead keeps text full of "&" linear.
  const std::size_t near = text.substr(amp, 12).find(';');
  if (near == std::string_view::npos || near < 2) return 0;
  const std::string_view body = text.substr(amp + 1, near - 1);
  if (body[0] == '#') {
    append_utf8(out, numeric_reference(body));
    return near + 1;
  }
  for (const auto& e : kEntities) {
    if (body == e.name) {
      append_utf8(out, e.code_point);
      return near + 1;
    }
  }
  return 0;
}

}  // namespace

std::string decode_references(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t used = text[i] == '&' ? reference(text, i, out) : 0;
    if (used == 0) out += text[i];
    i += used == 0 ? 1 : used;
  }
  return out;
}

}  // namespace vandorelle::html
