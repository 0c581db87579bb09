/*
 * Parses JSON without exceptions and uses the parser's callback to stop values from being built
 * past the depth bound.
 */
#include "core/bounded_json.h"

namespace lv {

using nlohmann::json;

BoundedJson parse_bounded_json(std::string_view text, int max_depth) {
  bool too_deep = false;
  const json::parser_callback_t limit_depth = [&too_deep, max_depth](int depth, json::parse_event_t event, json&) {
    const bool opens = event == json::parse_event_t::object_start || event == json::parse_event_t::array_start;
    if (opens && depth >= max_depth) too_deep = true;  // depth counts the levels around it
    return !too_deep;
  };
  json parsed = json::parse(text.begin(), text.end(), limit_depth, false);
  // Checked first, because a text refused for its depth may come back discarded too and would read
  // as not JSON.
  if (too_deep) return {std::nullopt, true};
  if (parsed.is_discarded()) return {};
  return {std::move(parsed), false};
}

}  // namespace lv
