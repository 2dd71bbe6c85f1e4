// The icons of the views are characters of the page's text: an installed
// font must draw each of them, or the web view shows an empty box instead.

#include <gtest/gtest.h>
#include <pango/pangocairo.h>

#include <memory>
#include <string>

namespace vandorelle::ui {
namespace {

template <typename T>
using GPtr = std::unique_ptr<T, decltype(&g_object_unref)>;

// Whether the font that fontconfig's fallback picks for `c` has a glyph for it.
bool drawn(PangoFontset* fonts, gunichar c) {
  GPtr<PangoFont> font(pango_fontset_get_font(fonts, c), g_object_unref);
  return font && pango_font_has_char(font.get(), c);
}

TEST(IconGlyphs, EveryIconHasAFontThatDrawsIt) {
  PangoFontMap* map = pango_cairo_font_map_get_default();
  GPtr<PangoContext> context(pango_font_map_create_context(map), g_object_unref);
  std::unique_ptr<PangoFontDescription, decltype(&pango_font_description_free)> description(
      pango_font_description_from_string("sans-serif 14"), pango_font_description_free);
  GPtr<PangoFontset> fonts(pango_font_map_load_fontset(map, context.get(), description.get(), pango_language_get_default()),
                           g_object_unref);
  ASSERT_TRUE(fonts);
  // Attach (composer, attachments), the themes' moon and sun, settings, remove.
  for (const gunichar icon : {0x1F4CEu, 0x1F319u, 0x2600u, 0x2699u, 0x2715u}) {
    EXPECT_TRUE(drawn(fonts.get(), icon)) << "no installed font draws U+" << std::hex << icon;
  }
}

}  // namespace
}  // namespace vandorelle::ui
