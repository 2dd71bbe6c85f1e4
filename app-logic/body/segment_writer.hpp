#pragma once
// Segments as a renderer writes them, word by word and line by line, within
// a bound on what one body's segments may hold.

#include <cstddef>
#include <string_view>
#include <vector>

#include "app-logic/body/segments.hpp"

namespace vandorelle::app_logic::body {

// What the segments of one body may hold: each segment's record, its text
// and its link target. A target is counted in full for every segment that
// carries it, though they share it, as whoever writes the segments out
// writes it once per segment. A newsletter of 8 MB holds a few MB.
inline constexpr std::size_t kMaxHeldBytes = 8 * 1024 * 1024;

class SegmentWriter {
 public:
  explicit SegmentWriter(std::size_t max_held = kMaxHeldBytes) : max_held_(max_held) {}

  // Appends a run of text, joining the last segment when it has the same
  // link. False, with nothing appended, once the segments would hold more
  // than the bound: a body is cut between runs, never inside a target.
  bool append(std::string_view text, const LinkTarget& link);
  bool full() const { return full_; }
  std::vector<Segment> take() { return std::move(segments_); }

 private:
  std::vector<Segment> segments_;
  std::size_t held_ = 0;
  std::size_t max_held_;
  bool full_ = false;
};

}  // namespace vandorelle::app_logic::body
