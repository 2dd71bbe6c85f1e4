// The converted HTML bodies of recent renders. Bounded, so that a long
// session of opened conversations does not keep every body it showed.

#include "app-logic/body/segments.hpp"
#include "app-logic/state/vandorelle.hpp"

namespace vandorelle::app_logic::state {

SegmentList Vandorelle::html_body_segments(const BodyKey& key, const std::string& html) const {
  if (auto cached = segment_cache.find(key); cached != segment_cache.end()) return cached->second;
  // Emptied whole when full: the bubbles on screen convert theirs again at
  // the next render, a few messages' worth.
  if (segment_cache.size() >= kSegmentCacheEntries) segment_cache.clear();
  auto segments = std::make_shared<const std::vector<body::Segment>>(body::html_to_segments(html));
  segment_cache.emplace(key, segments);
  return segments;
}

}  // namespace vandorelle::app_logic::state
