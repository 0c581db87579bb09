/*
 * Writes a launch as one line of JSON and reads such a line back; text that does not parse gives
 * an empty HandOver instead of an exception.
 */
#include "app/hand_over_message.h"

#include <nlohmann/json.hpp>

namespace lv {

using nlohmann::json;

std::string hand_over_message(const HandOver& launch) {
  // Indent -1 keeps the JSON on one line and dump escapes line feeds inside strings, so the
  // appended one marks the end.
  return json{{"args", launch.args}, {"cwd", launch.cwd}}.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
}

HandOver parse_hand_over(std::string_view line) {
  HandOver h;
  // Only two levels are meaningful; deeper nesting is refused before it costs stack.
  const json::parser_callback_t shallow = [](int depth, json::parse_event_t, json&) { return depth <= 2; };
  const json message = json::parse(line, shallow, false);
  if (!message.is_object()) return h;
  if (const auto args = message.find("args"); args != message.end() && args->is_array())
    for (const auto& a : *args)
      if (a.is_string()) h.args.push_back(a.get<std::string>());
  if (const auto cwd = message.find("cwd"); cwd != message.end() && cwd->is_string()) h.cwd = cwd->get<std::string>();
  return h;
}

}  // namespace lv
