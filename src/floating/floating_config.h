#pragma once
// The capsule's preferences and remembered position, as held in "floating.json" and sent by the pages.
#include <optional>
#include <string>
#include <string_view>

#include "core/answer.h"
#include "core/result.h"

namespace lv::floating {

struct CapsulePlacement {
  double x = 0;  // physical pixels, the capsule body's top-left corner
  double y = 0;
  std::optional<std::string> edge;  // "top", "left", "right", "bottom"; none when floating free
  bool operator==(const CapsulePlacement&) const = default;
};

struct FloatingConfig {
  bool always_on_top = true;
  bool click_through = false;
  bool show_tokens = true;
  bool show_states = true;
  bool collapsed = false;
  std::optional<double> x;  // logical pixels, used only without a placement
  std::optional<double> y;
  std::optional<CapsulePlacement> placement;
  bool operator==(const FloatingConfig&) const = default;
};

// Reads a whole JSON text strictly: a repeated key, a non-finite number, a wrong type or trailing text
// makes it unreadable. The error is the reader's message.
Result<FloatingConfig> parse_config_text(std::string_view text);

// Reads an already parsed value: an object with any subset of the keys, or an array in key order.
Result<FloatingConfig> config_from_json(const json& value);
Result<CapsulePlacement> placement_from_json(const json& value);

// The record with every key, in file order.
ordered_json config_json(const FloatingConfig& config);
ordered_json placement_json(const CapsulePlacement& placement);

// The file's written form: two-blank indent, no trailing line break, whole numbers written as 1820.0.
std::string config_file_text(const FloatingConfig& config);

}  // namespace lv::floating
