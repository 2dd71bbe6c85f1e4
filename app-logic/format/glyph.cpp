#include <string>

#include "app-logic/body/utf8.hpp"
#include "app-logic/format/format.hpp"
#include "core/grouping.hpp"

namespace vandorelle::app_logic::format {

std::string icon_glyph(std::string_view text) {
  if (text.empty()) return "?";
  // Decoding first makes a malformed lead byte a U+FFFD rather than input
  // that the case mapping may not read.
  std::string first;
  body::utf8::append(first, body::utf8::decode(text, 0).code_point);
  // The full mapping ("ß" becomes "SS"), the same under every locale: the
  // user's Turkish locale must not turn "i" into a dotted capital.
  return core::grouping::title_case(first);
}

}  // namespace vandorelle::app_logic::format
