#pragma once
// Walks a parsed fragment without recursion and writes back only what the
// allow-lists accept, escaping every text and attribute value.

#include <gumbo.h>

#include <string>
#include <string_view>

namespace vandorelle::app_logic::sanitizer {

// Deeper elements are removed with their content kept, so the output has a
// bounded depth whatever the input.
inline constexpr std::size_t kMaxOutputDepth = 256;

// The HTML of the allowed part of the children of `root`.
std::string write_clean_fragment(const GumboNode& root);

// The lower-case name of an HTML element (unknown tags included).
std::string element_name(const GumboElement& element);

// Text escaped for element content and for a double-quoted attribute value.
void append_escaped_text(std::string& out, std::string_view text);
void append_escaped_attribute(std::string& out, std::string_view value);

}  // namespace vandorelle::app_logic::sanitizer
