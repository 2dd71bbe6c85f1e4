// The converted bodies of recent renders. Bounded, so that a long session of
// opened conversations does not keep every body it showed.

#include <functional>

#include "app-logic/body/segments.hpp"
#include "app-logic/state/vandorelle.hpp"

namespace vandorelle::app_logic::state {
namespace {

std::size_t text_bytes(const std::vector<body::Segment>& segments) {
  std::size_t bytes = 0;
  for (const auto& s : segments) bytes += s.text.size() + (s.link ? s.link->size() : 0);
  return bytes;
}

using SegmentCache = std::map<std::tuple<BodyKey, bool, std::size_t>, SegmentList>;

template <typename Convert>
SegmentList cached_segments(SegmentCache& cache, std::size_t& cache_bytes, SegmentCache::key_type key,
                            Convert convert) {
  if (auto cached = cache.find(key); cached != cache.end()) return cached->second;
  auto segments = std::make_shared<const std::vector<body::Segment>>(convert());
  const std::size_t bytes = text_bytes(*segments);
  // Emptied whole when full: the bubbles on screen convert theirs again at
  // the next render, a few messages' worth.
  if (cache.size() >= kSegmentCacheEntries || cache_bytes + bytes > kSegmentCacheBytes) {
    cache.clear();
    cache_bytes = 0;
  }
  cache.emplace(std::move(key), segments);
  cache_bytes += bytes;
  return segments;
}

}  // namespace

SegmentList Vandorelle::html_body_segments(const BodyKey& key, const std::string& html) const {
  return cached_segments(segment_cache, segment_cache_bytes, {key, true, 0},
                         [&] { return body::html_to_segments(html); });
}

SegmentList Vandorelle::plain_body_segments(const BodyKey& key, const std::string& text) const {
  return cached_segments(segment_cache, segment_cache_bytes, {key, false, std::hash<std::string>{}(text)},
                         [&] { return body::plain_to_segments(text); });
}

}  // namespace vandorelle::app_logic::state
