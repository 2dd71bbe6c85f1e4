/*
 * Builds and trims segment lists. Plain text is split at the spans from find_links, while the
 * other functions merge, filter or shorten lists that already exist.
 */
#include "app-logic/body/segments.hpp"

#include <algorithm>

#include "app-logic/body/link_finder.hpp"
#include "app-logic/body/utf8.hpp"

namespace vandorelle::app_logic::body {

// Linked runs are kept apart even when their targets are equal; only two link-less neighbours
// merge.
void push_segment(std::vector<Segment>& segments, std::string_view text, LinkTarget link) {
  if (text.empty()) return;
  if (!link && !segments.empty() && !segments.back().link) {
    segments.back().text += text;
    return;
  }
  segments.push_back({std::string(text), std::move(link)});
}

void normalize(std::vector<Segment>& segments) {
  std::erase_if(segments, [](const Segment& s) { return !s.link && s.text.empty(); });
}

// Relies on the spans coming in ascending order without overlap: `done` marks the end of the last
// one, and the text between spans is copied unchanged.
std::vector<Segment> plain_to_segments(std::string_view text) {
  std::vector<Segment> out;
  std::size_t done = 0;
  for (const auto& link : find_links(text)) {
    if (link.begin > done) out.push_back({std::string(text.substr(done, link.begin - done)), std::nullopt});
    const std::string url(text.substr(link.begin, link.end - link.begin));
    out.push_back({url, url});
    done = link.end;
  }
  if (done < text.size()) out.push_back({std::string(text.substr(done)), std::nullopt});
  return out;
}

std::vector<Segment> truncate_segments(const std::vector<Segment>& segments, std::size_t max_chars) {
  std::vector<Segment> out;
  std::size_t used = 0;
  for (const auto& segment : segments) {
    const std::size_t chars = utf8::count(segment.text);
    if (used + chars <= max_chars) {
      out.push_back(segment);
      used += chars;
      continue;
    }
    // With a limit of 5, "abc" is kept whole and "defg" is cut to "de". When the limit is already
    // used up, only the ellipsis follows, which is not counted in it.
    if (used < max_chars) {
      out.push_back({segment.text.substr(0, utf8::offset_of(segment.text, max_chars - used)), segment.link});
    }
    out.push_back({"\u2026", std::nullopt});
    break;
  }
  return out;
}

}  // namespace vandorelle::app_logic::body
