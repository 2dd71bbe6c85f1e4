/*
 * Charges each run against a byte budget before storing it; the first run that does not fit closes
 * the writer for good, even to shorter ones.
 */
#include "app-logic/body/segment_writer.hpp"

namespace vandorelle::app_logic::body {

bool SegmentWriter::append(std::string_view text, const LinkTarget& link) {
  if (full_) return false;
  if (text.empty()) return true;
  const bool joins = !segments_.empty() && segments_.back().link == link;
  const std::size_t cost = text.size() + (joins ? 0 : sizeof(Segment) + (link ? link->size() : 0));
  // Written as a subtraction because held_ never exceeds max_held_, so it cannot wrap.
  if (cost > max_held_ - held_) {
    full_ = true;
    return false;
  }
  held_ += cost;
  if (joins) {
    segments_.back().text += text;
  } else {
    segments_.push_back({std::string(text), link});
  }
  return true;
}

}  // namespace vandorelle::app_logic::body
