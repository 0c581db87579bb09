/*
 * Pins the arithmetic that turns floating-point geometry into integers, limits and positions,
 * mostly through tables of inputs with expected results. The conversion, frame and window tables
 * include infinities, NaN and values far beyond 32 bits, where an unchecked cast to an integer
 * would be undefined behaviour. Frames and placements are rejected when out of range, while
 * conversions, capsule sizes and window limits are pulled to the nearest permitted value. The last
 * test covers the JSON reader, whose error texts are compared word for word.
 */
#include "floating/geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "shell/window_limits.h"

namespace lv::floating {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
// Not constexpr like its neighbours, because std::nan is an ordinary library function before
// C++23.
const double kNaN = std::nan("");
constexpr std::int32_t kI32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kI32Min = std::numeric_limits<std::int32_t>::min();

TEST(FloatingConversions, RoundTruncateAndCeilSaturateInsteadOfWrapping) {
  struct Case {
    double in;
    std::int32_t rounded, truncated;
    std::uint32_t ceiled;
  };
  // Halves round away from zero, so -10.5 gives -11 while truncation gives -10. The ceiling is
  // unsigned: negatives become 0, and 3e9 survives there although both signed results stop at
  // kI32Max. NaN has no nearest integer and gives 0.
  const std::vector<Case> cases = {
      {10.5, 11, 10, 11},
      {-10.5, -11, -10, 0},
      {100.9, 101, 100, 101},
      {-0.5, -1, 0, 0},
      {116.2, 116, 116, 117},
      {0, 0, 0, 0},
      {2147483646.6, kI32Max, 2147483646, 2147483647},
      {3e9, kI32Max, kI32Max, 3000000000u},
      {-3e9, kI32Min, kI32Min, 0},
      {4294967295.5, kI32Max, kI32Max, 4294967295u},
      {1e300, kI32Max, kI32Max, 4294967295u},
      {-1e300, kI32Min, kI32Min, 0},
      {kInf, kI32Max, kI32Max, 4294967295u},
      {-kInf, kI32Min, kI32Min, 0},
      {kNaN, 0, 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rounded(c.in), c.rounded) << c.in;
    EXPECT_EQ(truncated(c.in), c.truncated) << c.in;
    EXPECT_EQ(ceiled(c.in), c.ceiled) << c.in;
  }
}

TEST(FloatingConversions, FrameCheckBounds) {
  struct Case {
    FloatingRect frame;
    bool passes;
  };
  // Limits are inclusive: 20 to 4096 for sizes, a million either way for positions. They apply to
  // the unrounded value, so 19.5 fails even though it would round to 20.
  const std::vector<Case> cases = {
      {{0, 0, 20, 20}, true},
      {{-1'000'000, 1'000'000, 4096, 4096}, true},
      {{10.5, -10.5, 116.2, 42}, true},
      {{0, 0, 19.5, 100}, false},
      {{0, 0, 19, 100}, false},
      {{0, 0, 4096.5, 100}, false},
      {{0, 0, 100, 4097}, false},
      {{1'000'000.5, 0, 100, 100}, false},
      {{0, -1'000'000.5, 100, 100}, false},
      {{kNaN, 0, 100, 100}, false},
      {{0, kInf, 100, 100}, false},
      {{0, 0, kInf, 100}, false},
      {{0, 0, 100, kNaN}, false},
      {{0, 0, -100, 100}, false},
      {{1e300, 0, 100, 100}, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(frame_passes(c.frame), c.passes)
        << c.frame.x << " " << c.frame.y << " " << c.frame.width << " " << c.frame.height;
}

TEST(FloatingConversions, PlacementCheckTakesTheFourLowerCaseEdgesOrNone) {
  for (const char* edge : {"top", "left", "right", "bottom"})
    EXPECT_TRUE(placement_passes({1, 2, std::string(edge)})) << edge;
  // A missing edge passes, unlike an empty string, which is refused below.
  EXPECT_TRUE(placement_passes({-1'000'000, 1'000'000, std::nullopt}));
  for (const char* edge : {"Left", "middle", "", "top "})
    EXPECT_FALSE(placement_passes({1, 2, std::string(edge)})) << edge;
  EXPECT_FALSE(placement_passes({1'000'000.5, 0, std::nullopt}));
  EXPECT_FALSE(placement_passes({0, kNaN, std::nullopt}));
  EXPECT_FALSE(placement_passes({-kInf, 0, std::nullopt}));
}

TEST(FloatingConversions, InitialPositionSitsTwentyFourLogicalPixelsInFromTheTopRight) {
  // The margin and the capsule's 124 width both scale: x = 2880 - (24 + 124) * 2 = 2584, and y =
  // 25 + 24 * 2 = 73.
  EXPECT_EQ(initial_position({{0, 25, 2880, 1775}, 2}), (PhysicalPoint{2584, 73}));
  EXPECT_EQ(initial_position({{0, 0, 1920, 1080}, 1}), (PhysicalPoint{1772, 24}));
  // Right alignment would give 1920 + 100 - 148 = 1872, outside the area, so x stops at 1920.
  EXPECT_EQ(initial_position({{1920, 10, 100, 500}, 1}), (PhysicalPoint{1920, 34}))
      << "a narrow area keeps its left edge";
  EXPECT_EQ(initial_position({{0, 0, 1000, 800}, 1.5}), (PhysicalPoint{778, 36}));
}

TEST(FloatingConversions, CapsuleSizeLimits) {
  EXPECT_EQ(capsule_width(10), 42);
  EXPECT_EQ(capsule_height(500), 138);
  EXPECT_EQ(capsule_width(124.5), 124);
  // A height within the limits keeps its fraction.
  EXPECT_EQ(capsule_height(60.5), 60.5);
  EXPECT_EQ(capsule_width(-kInf), 42);
  EXPECT_EQ(capsule_height(kInf), 138);
}

TEST(WindowLimits, PositionsAndSizesFitWhatX11Holds) {
  struct Case {
    double in;
    int coordinate, extent;
  };
  // X11 holds coordinates in signed 16 bits and refuses zero-sized windows, so extents start at 1,
  // even for NaN. Fractions drop toward zero: -12.7 becomes -12.
  const std::vector<Case> cases = {
      {0, 0, 1},
      {-0.9, 0, 1},
      {12.7, 12, 12},
      {-12.7, -12, 1},
      {32767, 32767, 32767},
      {32768, 32767, 32767},
      {-32768, -32768, 1},
      {-40000, -32768, 1},
      {3e9, 32767, 32767},
      {1e300, 32767, 32767},
      {-1e300, -32768, 1},
      {kInf, 32767, 32767},
      {-kInf, -32768, 1},
      {kNaN, 0, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shell::window_coordinate(c.in), c.coordinate) << c.in;
    EXPECT_EQ(shell::window_extent(c.in), c.extent) << c.in;
  }
}

TEST(FloatingRectReader, ReadsObjectsAndArraysOfFourNumbers) {
  auto obj = rect_from_json(json{{"x", 1}, {"y", -2.5}, {"width", 20}, {"height", 4096}});
  ASSERT_TRUE(obj.ok());
  EXPECT_EQ(obj.value(), (FloatingRect{1, -2.5, 20, 4096}));
  // Array order is x, y, width, height. Width 3 is below the frame minimum yet reads fine, so
  // range checking stays with frame_passes.
  auto arr = rect_from_json(json::array({1, 2, 3, 4}));
  ASSERT_TRUE(arr.ok());
  EXPECT_EQ(arr.value(), (FloatingRect{1, 2, 3, 4}));
  EXPECT_EQ(rect_from_json(json{{"x", 1}, {"y", 2}, {"width", 3}}).error(), "missing field `height`");
  EXPECT_EQ(rect_from_json(json{{"x", "1"}, {"y", 2}, {"width", 3}, {"height", 4}}).error(),
            "invalid type: string \"1\", expected f64");
  EXPECT_EQ(rect_from_json(json::array({1, 2, 3})).error(),
            "invalid length 3, expected struct FloatingRect with 4 elements");
}

}  // namespace
}  // namespace lv::floating
