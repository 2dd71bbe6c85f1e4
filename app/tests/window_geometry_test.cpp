/*
 * Pins the arithmetic behind placing the window: scaling to physical pixels, testing a rectangle
 * against monitors, and deciding whether a saved geometry is used.
 */
#include "app/window_geometry.hpp"

#include <limits>

#include <gtest/gtest.h>

namespace vandorelle {
namespace {

TEST(WindowGeometry, PhysicalPixelsRoundHalfAwayFromZeroAndClamp) {
  EXPECT_EQ(physical_position(100, 2), 200);
  EXPECT_EQ(physical_size(800, 2), 1600u);
  // -0.25 and 0.25 scale to the halves -0.5 and 0.5, which go outwards to -1 and 1, while 0.4 goes
  // to 0.
  EXPECT_EQ(physical_position(-0.25, 2), -1);
  EXPECT_EQ(physical_position(0.25, 2), 1);
  EXPECT_EQ(physical_position(0.2, 2), 0);
  // A result outside the 32-bit range, or a size below zero, stops at the nearest limit.
  EXPECT_EQ(physical_position(3e9, 1), std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(physical_position(-3e9, 1), std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(physical_size(-5, 1), 0u);
  EXPECT_EQ(physical_size(5e9, 1), std::numeric_limits<std::uint32_t>::max());
}

TEST(WindowGeometry, OverlapIsStrictOnBothAxes) {
  const PixelRect monitor{0, 0, 1920, 1080};
  struct Case {
    PixelRect window;
    bool overlaps;
  };
  // Edges need more than 32 bits: in the last row the right edge is -2147483648 + 4000000000 =
  // 1852516352, past the monitor's left edge.
  const Case cases[] = {
      {{100, 100, 800, 600}, true},
      {{-800, 100, 800, 600}, false},   // right edge on the monitor's left edge
      {{-799, 100, 800, 600}, true},
      {{1920, 0, 800, 600}, false},     // left edge on the monitor's right edge
      {{100, 1080, 800, 600}, false},
      {{100, -600, 800, 600}, false},
      {{5000, 5000, 800, 600}, false},  // a monitor that has gone
      {{std::numeric_limits<std::int32_t>::max(), 0, 4'000'000'000u, 600}, false},  // no wrap-around
      {{std::numeric_limits<std::int32_t>::min(), 0, 4'000'000'000u, 600}, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(overlaps(c.window, monitor), c.overlaps) << c.window.x << "," << c.window.y;
  }
  const PixelRect second{1920, 0, 1280, 1024};
  const PixelRect monitors[] = {monitor, second};
  EXPECT_TRUE(overlaps_any({2000, 100, 400, 300}, monitors));
  // The second monitor ends at 1920 + 1280 = 3200, so this window only touches it.
  EXPECT_FALSE(overlaps_any({3200, 100, 400, 300}, monitors));
  EXPECT_FALSE(overlaps_any({0, 0, 400, 300}, {}));
}

TEST(WindowGeometry, OnlyAnUnmaximisedSavedRectangleIsApplied) {
  EXPECT_EQ(saved_rect(std::nullopt), std::nullopt);
  EXPECT_EQ(saved_rect(WindowGeometry{10, 20, 800, 600, true}), std::nullopt);
  EXPECT_EQ(saved_rect(WindowGeometry{-10, 20, 800, 600, false}), (PixelRect{-10, 20, 800, 600}));
}

}  // namespace
}  // namespace vandorelle
