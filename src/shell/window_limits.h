#pragma once
// What an X11 window can hold: signed 16-bit coordinates and sizes from 1 to 32767. Every position and
// size goes through these before it becomes an integer, so no value wraps.
#include <algorithm>
#include <cmath>

namespace lv::shell {

inline constexpr double kMinCoordinate = -32768;
inline constexpr double kMaxCoordinate = 32767;
inline constexpr double kMinExtent = 1;
inline constexpr double kMaxExtent = 32767;

// Whole pixels toward zero, within the coordinate range; NaN gives 0.
inline int window_coordinate(double v) {
  if (std::isnan(v)) return 0;
  return static_cast<int>(std::trunc(std::clamp(v, kMinCoordinate, kMaxCoordinate)));
}

// Whole pixels toward zero, within the size range; NaN gives the smallest size.
inline int window_extent(double v) {
  if (std::isnan(v)) return static_cast<int>(kMinExtent);
  return static_cast<int>(std::trunc(std::clamp(v, kMinExtent, kMaxExtent)));
}

}  // namespace lv::shell
