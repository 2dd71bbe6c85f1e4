#pragma once
// Placement rules of the main window, free of the window layer: conversion to
// physical pixels, the monitor overlap test and what a saved geometry asks for.

#include <cstdint>
#include <optional>
#include <span>

#include "config/window.hpp"

namespace vandorelle {

using config::window::WindowGeometry;

// A rectangle in physical pixels.
struct PixelRect {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// logical × scale, rounded half away from zero, clamped to the target type.
std::int32_t physical_position(double logical, int scale);
std::uint32_t physical_size(double logical, int scale);

// Strict overlap on both axes: touching edges do not count.
bool overlaps(const PixelRect& window, const PixelRect& monitor);
bool overlaps_any(const PixelRect& window, std::span<const PixelRect> monitors);

// The rectangle to give the hidden window, or none when the fallback
// placement applies (nothing saved, or saved maximised).
std::optional<PixelRect> saved_rect(const std::optional<WindowGeometry>& saved);

}  // namespace vandorelle
