#pragma once
// Filters CSS from mail (style elements and style attributes): drops every
// declaration, rule prelude or at-rule that could fetch something or run
// code: url(), image-set(), image(), expression(), @import, -moz-binding,
// behavior. Escapes and comments are undone before the check, so "u\72l(" and
// "ur/**/l(" are caught too.

#include <string>
#include <string_view>

namespace vandorelle::app_logic::attachments {

// The CSS with every forbidden piece removed; the rest is left as written.
std::string filter_css(std::string_view css);

// The text as a CSS tokenizer sees it for the check: comments removed,
// escapes decoded, white space dropped, ASCII lower-cased.
std::string css_check_form(std::string_view css);

// Whether the check form of `css` holds a forbidden construct.
bool css_forbidden(std::string_view css);

}  // namespace vandorelle::app_logic::attachments
