#pragma once
// Frames, points and display areas exchanged with the capsule page, and the conversions that turn
// the page's numbers into whole pixels without wrapping.
#include <cstdint>
#include <optional>
#include <string>

#include "core/answer.h"
#include "core/result.h"
#include "floating/floating_config.h"

namespace lv::floating {

// Physical pixels of the virtual desktop.
struct FloatingRect {
  double x = 0, y = 0, width = 0, height = 0;
  bool operator==(const FloatingRect&) const = default;
};

struct Point {
  double x = 0, y = 0;
};

struct Extent {
  double width = 0, height = 0;
};

struct PhysicalPoint {
  std::int32_t x = 0, y = 0;
  bool operator==(const PhysicalPoint&) const = default;
};

struct PhysicalSize {
  std::uint32_t width = 0, height = 0;
  bool operator==(const PhysicalSize&) const = default;
};

// A display's work area in physical pixels (whole numbers) and its scale factor.
struct DisplayArea {
  FloatingRect area;
  double scale = 1;
};

// Nearest whole number, halves away from zero, saturated to the signed 32-bit range (NaN gives 0).
std::int32_t rounded(double v);
// Fraction dropped toward zero, saturated to the signed 32-bit range (NaN gives 0).
std::int32_t truncated(double v);
// Rounded up, limited to 0 .. 4,294,967,295 (NaN gives 0).
std::uint32_t ceiled(double v);

// Finite coordinates of magnitude at most 1,000,000; finite sizes from 20 to 4096.
bool frame_passes(const FloatingRect& frame);
// Finite coordinates of magnitude at most 1,000,000; edge none or one of the four lower-case words.
bool placement_passes(const CapsulePlacement& placement);

// Where a new capsule goes without a stored position: 24 logical pixels in from the work area's
// top-right corner, leaving room for its 124 logical pixels.
PhysicalPoint initial_position(const DisplayArea& display);

// The capsule's own size limits in logical pixels: 42..124 wide, 42..138 high.
double capsule_width(double width);
double capsule_height(double height);

Result<FloatingRect> rect_from_json(const json& value);
ordered_json rect_json(const FloatingRect& rect);

}  // namespace lv::floating
