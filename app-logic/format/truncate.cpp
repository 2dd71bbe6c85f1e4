/*
 * Shortens text to a one-line preview, counting characters rather than bytes so that no UTF-8
 * sequence is split: "abcdef" cut to 3 becomes "abc…".
 */
#include <algorithm>

#include "app-logic/body/utf8.hpp"
#include "app-logic/format/format.hpp"

namespace vandorelle::app_logic::format {

std::string truncate(std::string_view text, std::size_t max_chars) {
  std::string line(text);
  std::replace_if(line.begin(), line.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
  if (body::utf8::count(line) <= max_chars) return line;
  line.resize(body::utf8::offset_of(line, max_chars));
  return line + "\u2026";
}

}  // namespace vandorelle::app_logic::format
