#pragma once
// Limits on HTML from mail before it reaches the parser: the parser's time
// grows with nesting depth and attributes per tag, and it frees its tree
// recursively, so hostile markup is sized up by a cheap linear pass first.

#include <cstddef>
#include <string_view>

namespace vandorelle::app_logic::body {

struct HtmlLimits {
  std::size_t max_bytes = 2 * 1024 * 1024;
  std::size_t max_depth = 256;            // open elements, not counting optional-end ones
  std::size_t max_tags = 50'000;          // start and end tags
  std::size_t max_attributes_per_tag = 128;
  std::size_t max_attributes = 50'000;
  // Tag-like text in comments, raw text and values, and formatting elements
  // left open at another element's end: what the parser may open unseen.
  std::size_t max_hidden_tags = 2'048;
};

// True when the markup stays inside every limit.
bool within_limits(std::string_view html, const HtmlLimits& limits = {});

}  // namespace vandorelle::app_logic::body
