#include <glib.h>

#include <memory>

#include "app-logic/body/utf8.hpp"
#include "app-logic/format/format.hpp"

namespace vandorelle::app_logic::format {

std::string icon_glyph(std::string_view text) {
  if (text.empty()) return "?";
  // Decoding first makes a malformed lead byte a U+FFFD rather than input
  // that GLib's case mapping may not read.
  std::string first;
  body::utf8::append(first, body::utf8::decode(text, 0).code_point);
  // Full case mapping: "ß" becomes "SS", which a per-character mapping misses.
  const std::unique_ptr<gchar, decltype(&g_free)> upper(g_utf8_strup(first.data(), static_cast<gssize>(first.size())),
                                                        &g_free);
  return upper ? std::string(upper.get()) : first;
}

}  // namespace vandorelle::app_logic::format
