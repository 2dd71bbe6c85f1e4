#pragma once
// Plain-text rendering of an HTML body, for messages that carry only HTML.

#include <cstddef>
#include <string>
#include <string_view>

namespace vandorelle::providers {

// Visible text of the document: block elements and <br> break lines, script,
// style and head content are dropped, runs of white space collapse, links
// keep only their text. Input beyond kMaxHtmlBytes is not rendered.
std::string html_to_text(std::string_view html);

inline constexpr std::size_t kMaxHtmlBytes = 2 * 1024 * 1024;

// The HTML tree builder takes time superlinear in nesting depth, in the
// attributes of one element and in misnested formatting elements. A document
// beyond any of these bounds (estimated by a linear pre-scan) is rendered by
// a tag-stripping scanner instead: same text, coarser layout.
inline constexpr std::size_t kMaxHtmlDepth = 256;
// Formatting elements (b, i, font, a, ...) left open: each may be re-opened
// at every later paragraph.
inline constexpr std::size_t kMaxHtmlOpenFormatting = 64;
inline constexpr std::size_t kMaxHtmlElements = 25'000;
inline constexpr std::size_t kMaxHtmlAttributes = 50'000;
inline constexpr std::size_t kMaxHtmlElementAttributes = 256;

}  // namespace vandorelle::providers
