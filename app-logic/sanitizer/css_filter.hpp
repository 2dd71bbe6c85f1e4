#pragma once
// Filters CSS from mail (style elements and style attributes): drops every
// declaration, rule prelude or at-rule that could run code or fetch from
// somewhere other than a public web server: expression(), -moz-binding, the
// behavior property, @import, image-set(), image(), src(), and url() unless
// it holds an http or https URL of a host that is not local. The CSS is read
// once, by the tokenizer a browser's style engine follows, so comments and
// strings hide nothing and escapes are decoded: "u\72l(" is url( too.

#include <string>
#include <string_view>

namespace vandorelle::app_logic::sanitizer {

// The CSS with every forbidden piece (the text up to a ";", "{" or "}")
// removed; the rest is left as written.
std::string filter_css(std::string_view css);

// Whether any piece of `css` holds a forbidden construct.
bool css_forbidden(std::string_view css);

}  // namespace vandorelle::app_logic::sanitizer
