#pragma once
// Filters CSS from mail (style elements and style attributes): drops every
// declaration, rule prelude or at-rule that could run code or fetch from
// somewhere other than a public web server: expression(), -moz-binding, the
// behavior property, @import, image-set(), image(), src(), and url() unless
// it holds an http or https URL of a host that is not local. Escapes and
// comments are undone before the check, so "u\72l(" and "ur/**/l(" are read
// as url( too.

#include <string>
#include <string_view>

namespace vandorelle::app_logic::sanitizer {

// The CSS with every forbidden piece removed; the rest is left as written.
std::string filter_css(std::string_view css);

// The text as a CSS tokenizer sees it for the check: comments removed,
// escapes decoded, white space dropped, ASCII lower-cased.
std::string css_check_form(std::string_view css);

// Whether the check form of `css` holds a forbidden construct.
bool css_forbidden(std::string_view css);

}  // namespace vandorelle::app_logic::sanitizer
