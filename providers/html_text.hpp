#pragma once
// Plain-text rendering of an HTML body, for messages that carry only HTML.

#include <cstddef>
#include <string>
#include <string_view>

namespace vandorelle::providers {

// Visible text of the document: block elements and <br> break lines, script,
// style and head content are dropped, runs of white space collapse, links
// keep only their text. Input beyond kMaxHtmlBytes is not rendered; a
// document beyond the reader's bounds is rendered by stripping its tags: the
// same text, coarser layout.
std::string html_to_text(std::string_view html);

inline constexpr std::size_t kMaxHtmlBytes = 2 * 1024 * 1024;

}  // namespace vandorelle::providers
