#pragma once
// A message body as runs of display text, each optionally a link, so that the
// bubble view shows bodies as plain text with clickable links.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/shared_box.hpp"

namespace vandorelle::app_logic::body {

// A link's target, held once by all the segments of a link that spans
// several lines.
using LinkTarget = core::SharedBox<std::string>;

struct Segment {
  std::string text;  // line breaks are "\n" inside the text
  LinkTarget link;   // the target when the run is a link
  friend bool operator==(const Segment&, const Segment&) = default;
};

// Appends a run, merging it into the last segment when neither is a link.
void push_segment(std::vector<Segment>& segments, std::string_view text, LinkTarget link);

// Drops link-less segments with empty text.
void normalize(std::vector<Segment>& segments);

// HTML rendered as text: block elements as lines, `a href` as links. Hostile
// or oversized markup degrades to its bare text; never fails.
std::vector<Segment> html_to_segments(std::string_view html);

// Plain text kept exactly, with URLs that carry a scheme as links.
std::vector<Segment> plain_to_segments(std::string_view text);

// The first `max_chars` characters, followed by a "…" segment when cut.
std::vector<Segment> truncate_segments(const std::vector<Segment>& segments, std::size_t max_chars);

}  // namespace vandorelle::app_logic::body
