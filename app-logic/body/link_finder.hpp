#pragma once
// Finds URLs that carry a scheme ("https://…", "mailto:…") in plain text.
// Bare domains and e-mail addresses are deliberately not links.

#include <cstddef>
#include <string_view>
#include <vector>

namespace vandorelle::app_logic::body {

// Byte range [begin, end) of one link in the searched text.
struct LinkSpan {
  std::size_t begin;
  std::size_t end;
  friend bool operator==(const LinkSpan&, const LinkSpan&) = default;
};

std::vector<LinkSpan> find_links(std::string_view text);

}  // namespace vandorelle::app_logic::body
