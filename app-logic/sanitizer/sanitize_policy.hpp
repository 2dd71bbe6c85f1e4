#pragma once
// What the HTML sanitizer lets through: allow-lists of elements, attributes
// and URL schemes. Everything not listed here is removed.

#include <string_view>

namespace vandorelle::app_logic::sanitizer {

// Elements written out (lower-case HTML names).
bool element_allowed(std::string_view name);

// Elements removed together with everything inside them; any other element
// that is not allowed is removed and its content kept in its place.
bool element_dropped_whole(std::string_view name);

// Whether `attribute` may stay on `element` (both lower-case).
bool attribute_allowed(std::string_view element, std::string_view attribute);

// Attributes whose value is a URL and must carry an allowed scheme or none.
bool attribute_is_url(std::string_view attribute);

// Elements that never have content or an end tag.
bool element_is_void(std::string_view name);

// The Content-Security-Policy written into the head of every document, a
// second wall behind the allow-lists: no script, frame, form or plugin, and
// images, styles and fonts from the web only.
inline constexpr std::string_view kDocumentPolicy =
    "default-src 'none'; img-src http: https: data:; style-src 'unsafe-inline' http: https: data:; "
    "font-src http: https: data:; form-action 'none'; base-uri 'none'";

}  // namespace vandorelle::app_logic::sanitizer
