#pragma once
// Bounds on untrusted HTML before the tree builder sees it. The builder's
// time grows faster than linearly with nesting depth, with the attributes of
// one tag and with formatting elements it has to re-open, so a linear pass
// over the tokens estimates the tree it will build, erring towards the
// larger tree. A 1 MB newsletter of nested layout tables, inline styles and
// links has 30,000 tags, depth 20 and 6 attributes a tag: every bound lies
// well above that, and the worst document within them reads in a few tenths
// of a second (bench/html_reader prints both).

#include <cstddef>
#include <string_view>

namespace vandorelle::html {

struct Limits {
  std::size_t max_bytes = 8 * 1024 * 1024;
  // Start and end tags, plus the formatting elements the builder re-opens.
  std::size_t max_tags = 100'000;
  // Open elements. Legacy markup reaches a depth of thousands: bold left
  // open in 1,500 list items is re-opened inside itself 1,500 times.
  std::size_t max_depth = 4'096;
  // Most of the builder's steps search the open elements, so its time grows
  // with the sum, over all tags, of the elements open at each.
  std::size_t max_depth_work = 20'000'000;
  std::size_t max_attributes_per_tag = 128;
  std::size_t max_attributes = 200'000;
  // Tag-like text inside raw-text elements (script, style, title, ...): what
  // the builder would see as tags were its reading to differ from ours.
  std::size_t max_hidden_tags = 4'096;
};

struct Fit {
  bool within = true;
  // The longest prefix within the bounds, cut before the tag that crosses
  // one (never inside a UTF-8 sequence); the whole input when `within`.
  std::size_t length = 0;
};

Fit fit(std::string_view html, const Limits& limits = {});

// The line that ends a document cut at the bounds.
inline constexpr std::string_view kShortenedNotice =
    "This message was shortened here: the rest is too large to show.";

}  // namespace vandorelle::html
