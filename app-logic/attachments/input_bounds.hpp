#pragma once
// A linear pre-scan that bounds what the HTML parser is given. The parser's
// time grows faster than linearly with nesting depth and with the attributes
// of one tag, and it frees its tree recursively, so the input is cut before
// the first tag that would cross a bound.

#include <cstddef>
#include <string_view>

namespace vandorelle::app_logic::attachments {

struct HtmlBounds {
  std::size_t max_bytes = 2 * 1024 * 1024;
  // Counted for every "<" followed by a letter, wherever it stands: an upper
  // bound on the start tags the parser can see, whatever state it is in.
  std::size_t max_elements = 16'384;
  // Estimated from start and end tags; elements whose end tag may be left out
  // and void elements do not count.
  std::size_t max_depth = 1'024;
  // Counted for every tag the parser could be reading at each byte (quoted
  // values included), so the count is an upper bound of the parser's.
  std::size_t max_attributes_per_tag = 512;
  std::size_t max_attributes = 100'000;
};

// The length of the longest prefix of `html` within `bounds`; never cuts a
// UTF-8 sequence in two.
std::size_t bounded_length(std::string_view html, const HtmlBounds& bounds = {});

}  // namespace vandorelle::app_logic::attachments
