#pragma once
// How HTML elements lay out as text lines, shared by the renderer and the
// tag-stripping fallback so that both break lines alike.

#include <gumbo.h>

namespace vandorelle::app_logic::body {

enum class Break { None, Line, Paragraph };

// The line break an element puts before and after itself.
Break break_around(GumboTag tag);

// Elements whose content is never shown as text.
bool hidden_element(GumboTag tag);

}  // namespace vandorelle::app_logic::body
