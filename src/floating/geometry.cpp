/*
 * Tests coordinates and sizes against fixed limits and turns them into whole pixels. rounded,
 * truncated and ceiled do their rounding in double and then pass through saturate, where the
 * conversion to an integer takes place. rect_from_json reads the numbers without applying those
 * limits, so a caller that needs them must call frame_passes as well.
 */
#include "floating/geometry.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "floating/record_reader.h"

namespace lv::floating {
namespace {

constexpr double kCoordinateLimit = 1'000'000;
constexpr double kMinFrameSide = 20;
constexpr double kMaxFrameSide = 4096;

// Clamps in double before the cast, so no value outside the target type ever reaches it.
template <class Int>
Int saturate(double v) {
  // NaN would fail both comparisons below and reach the cast, where the result is undefined.
  if (std::isnan(v)) return 0;
  constexpr double lo = static_cast<double>(std::numeric_limits<Int>::min());
  constexpr double hi = static_cast<double>(std::numeric_limits<Int>::max());
  // For the unsigned type the lower limit is 0, so ceiled(-3.2) gives 0. rounded(5e9) takes the
  // upper branch and gives 2147483647.
  if (v <= lo) return std::numeric_limits<Int>::min();
  if (v >= hi) return std::numeric_limits<Int>::max();
  return static_cast<Int>(v);
}

// The limit itself passes: 1000000 is accepted and 1000000.5 is not.
bool coordinate_passes(double v) { return std::isfinite(v) && std::fabs(v) <= kCoordinateLimit; }
bool side_passes(double v) { return std::isfinite(v) && v >= kMinFrameSide && v <= kMaxFrameSide; }

}  // namespace

std::int32_t rounded(double v) { return saturate<std::int32_t>(std::round(v)); }
std::int32_t truncated(double v) { return saturate<std::int32_t>(std::trunc(v)); }
std::uint32_t ceiled(double v) { return saturate<std::uint32_t>(std::ceil(v)); }

bool frame_passes(const FloatingRect& f) {
  return coordinate_passes(f.x) && coordinate_passes(f.y) && side_passes(f.width) && side_passes(f.height);
}

bool placement_passes(const CapsulePlacement& p) {
  static constexpr std::array<std::string_view, 4> edges = {"top", "left", "right", "bottom"};
  const bool edge_ok = !p.edge || std::find(edges.begin(), edges.end(), *p.edge) != edges.end();
  return coordinate_passes(p.x) && coordinate_passes(p.y) && edge_ok;
}

PhysicalPoint initial_position(const DisplayArea& d) {
  const double s = d.scale;
  // 148 is the capsule's greatest width of 124 plus the margin of 24. For an area at 0,0 that is
  // 1920 wide at scale 1.5, x is 1920 - 222 = 1698 and y is 36. On an area narrower than 148
  // scaled pixels, max keeps x at the area's left edge instead of beyond it.
  return {rounded(d.area.x + std::max(0.0, d.area.width - 148 * s)), rounded(d.area.y + 24 * s)};
}

// A width of 30 becomes 42, and 200 becomes 124.
double capsule_width(double width) { return std::min(std::max(width, 42.0), 124.0); }
double capsule_height(double height) { return std::min(std::max(height, 42.0), 138.0); }

Result<FloatingRect> rect_from_json(const json& value) {
  using namespace record;
  static const std::vector<Member<FloatingRect>> members = {
      {"x", into(&FloatingRect::x, read_number), true},
      {"y", into(&FloatingRect::y, read_number), true},
      {"width", into(&FloatingRect::width, read_number), true},
      {"height", into(&FloatingRect::height, read_number), true},
  };
  return read_record(value, members, "FloatingRect", true);
}

ordered_json rect_json(const FloatingRect& r) {
  ordered_json out;
  out["x"] = r.x;
  out["y"] = r.y;
  out["width"] = r.width;
  out["height"] = r.height;
  return out;
}

}  // namespace lv::floating
