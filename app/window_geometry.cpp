/*
 * Scales logical coordinates to whole pixels and tests window rectangles against monitors, with
 * free functions that share no state.
 */
#include "app/window_geometry.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vandorelle {
namespace {

template <typename T>
T scaled(double logical, int scale) {
  const double value = std::round(logical * scale);  // halves away from zero
  // std::clamp would let a NaN through, and casting one to an integer is undefined.
  if (std::isnan(value)) return 0;
  // The clamp comes before the cast because converting an out-of-range double is undefined too: a
  // size of -3.5 at scale 2 gives -7 and becomes 0.
  return static_cast<T>(std::clamp(value, static_cast<double>(std::numeric_limits<T>::min()),
                                   static_cast<double>(std::numeric_limits<T>::max())));
}

}  // namespace

std::int32_t physical_position(double logical, int scale) { return scaled<std::int32_t>(logical, scale); }
std::uint32_t physical_size(double logical, int scale) { return scaled<std::uint32_t>(logical, scale); }

// Computed in 64 bits: a far-off saved rectangle must not wrap around into a
// monitor.
bool overlaps(const PixelRect& window, const PixelRect& monitor) {
  const std::int64_t wx = window.x, wy = window.y, mx = monitor.x, my = monitor.y;
  return wx < mx + monitor.width && mx < wx + window.width && wy < my + monitor.height && my < wy + window.height;
}

bool overlaps_any(const PixelRect& window, std::span<const PixelRect> monitors) {
  // With no monitors the answer is false.
  return std::ranges::any_of(monitors, [&](const PixelRect& m) { return overlaps(window, m); });
}

std::optional<PixelRect> saved_rect(const std::optional<WindowGeometry>& saved) {
  if (!saved || saved->maximized) return std::nullopt;
  return PixelRect{saved->x, saved->y, saved->width, saved->height};
}

}  // namespace vandorelle
