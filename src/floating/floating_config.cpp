/*
 * Converts the configuration between JSON and FloatingConfig. File text enters through
 * parse_config_text, which parses it, refuses repeated keys and then hands the value to
 * config_from_json; callers that already hold parsed JSON start at that second step. The placement
 * is a nested record with its own reader and writer. Key names are spelled out separately for
 * reading and for writing, so a new field has to be added on both sides.
 */
#include "floating/floating_config.h"

#include <fmt/format.h>

#include <set>
#include <vector>

#include "floating/record_reader.h"

namespace lv::floating {
namespace {

using namespace record;

// The Result tells whether the value could be read, the optional inside it whether there is a
// placement. Null is therefore a success holding nothing, not a failure.
Result<std::optional<CapsulePlacement>> read_optional_placement(const json& v) {
  using R = Result<std::optional<CapsulePlacement>>;
  if (v.is_null()) return R::success(std::nullopt);
  auto p = placement_from_json(v);
  if (!p.ok()) return R::failure(p.error());
  return R::success(p.value());
}

// Parses JSON text, refusing a key given twice in one object.
Result<json> parse_without_repeats(std::string_view text) {
  // One set of keys for each object still open, innermost last, so a key may recur at another
  // level. {"x":1,"placement":{"x":2,"y":3}} passes, while {"x":1,"x":2} fails with duplicate
  // field `x`.
  std::vector<std::set<std::string>> open_objects;
  std::optional<std::string> repeated;
  auto watch = [&](int, json::parse_event_t event, json& parsed) {
    if (event == json::parse_event_t::object_start) {
      open_objects.emplace_back();
    } else if (event == json::parse_event_t::object_end) {
      open_objects.pop_back();
    } else if (event == json::parse_event_t::key && !open_objects.empty()) {
      // insert reports false in second when the key is already in the set. Only the first repeated
      // key is remembered for the message.
      if (!open_objects.back().insert(parsed.get<std::string>()).second && !repeated)
        repeated = parsed.get<std::string>();
    }
    // Returning false would make the parser drop the element. The repeat is reported after parsing
    // instead, so a syntax error takes precedence over it.
    return true;
  };
  try {
    // The parser must use up the whole text; anything but white space after the value throws and
    // ends in the handler below.
    json value = json::parse(text.begin(), text.end(), watch);
    if (repeated) return Result<json>::failure(fmt::format("duplicate field `{}`", *repeated));
    return Result<json>::success(value);
  } catch (const json::exception& e) {
    return Result<json>::failure(e.what());
  }
}

}  // namespace

Result<CapsulePlacement> placement_from_json(const json& value) {
  static const std::vector<Member<CapsulePlacement>> members = {
      {"x", into(&CapsulePlacement::x, read_number), true},
      {"y", into(&CapsulePlacement::y, read_number), true},
      {"edge", into(&CapsulePlacement::edge, read_optional_text)},
  };
  return read_record(value, members, "CapsulePlacement", true);
}

Result<FloatingConfig> config_from_json(const json& value) {
  // An array is matched to these entries by position, so reordering them would change the meaning
  // of arrays already written that way.
  static const std::vector<Member<FloatingConfig>> members = {
      {"alwaysOnTop", into(&FloatingConfig::always_on_top, read_bool)},
      {"clickThrough", into(&FloatingConfig::click_through, read_bool)},
      {"showTokens", into(&FloatingConfig::show_tokens, read_bool)},
      {"showStates", into(&FloatingConfig::show_states, read_bool)},
      {"collapsed", into(&FloatingConfig::collapsed, read_bool)},
      {"x", into(&FloatingConfig::x, read_optional_number)},
      {"y", into(&FloatingConfig::y, read_optional_number)},
      {"placement", into(&FloatingConfig::placement, read_optional_placement)},
  };
  return read_record(value, members, "FloatingConfig", false);
}

Result<FloatingConfig> parse_config_text(std::string_view text) {
  auto value = parse_without_repeats(text);
  if (!value.ok()) return Result<FloatingConfig>::failure(value.error());
  return config_from_json(value.value());
}

ordered_json placement_json(const CapsulePlacement& p) {
  ordered_json out;
  out["x"] = p.x;
  out["y"] = p.y;
  // A missing edge is written as null, so the key is there either way.
  out["edge"] = p.edge ? ordered_json(*p.edge) : ordered_json(nullptr);
  return out;
}

ordered_json config_json(const FloatingConfig& c) {
  auto number = [](const std::optional<double>& v) { return v ? ordered_json(*v) : ordered_json(nullptr); };
  ordered_json out;
  // ordered_json keeps the order of insertion, so the order of these lines is the order of keys in
  // the file.
  out["alwaysOnTop"] = c.always_on_top;
  out["clickThrough"] = c.click_through;
  out["showTokens"] = c.show_tokens;
  out["showStates"] = c.show_states;
  out["collapsed"] = c.collapsed;
  out["x"] = number(c.x);
  out["y"] = number(c.y);
  out["placement"] = c.placement ? placement_json(*c.placement) : ordered_json(nullptr);
  return out;
}

std::string config_file_text(const FloatingConfig& config) { return config_json(config).dump(2); }

}  // namespace lv::floating
