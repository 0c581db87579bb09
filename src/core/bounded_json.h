#pragma once
// JSON text parsed with a bound on its nesting. Copying, comparing and printing a value recurse once per
// level, so a value nested deeper than the bound is refused before it is built. The parser itself keeps
// its levels on the heap.
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

namespace lv {

inline constexpr int kMaxJsonDepth = 64;

struct BoundedJson {
  std::optional<nlohmann::json> value;  // none when the text is not JSON or too deep
  bool too_deep = false;
};

BoundedJson parse_bounded_json(std::string_view text, int max_depth = kMaxJsonDepth);

}  // namespace lv
