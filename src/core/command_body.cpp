#include "core/command_body.h"

#include <fmt/format.h>

namespace lv {

using nlohmann::json;

std::string oversized_body_error(std::string_view command) {
  return fmt::format("invalid args for command `{}`: the body is larger than 8 MiB", command);
}

CommandBody parse_command_body(std::string_view command, std::span<const std::uint8_t> raw) {
  if (raw.empty()) return {json::object(), {}};
  if (raw.size() > kMaxJsonBodyBytes) return {std::nullopt, oversized_body_error(command)};
  // The parser itself keeps its levels on the heap; a value deeper than the limit is never stored.
  bool too_deep = false;
  const json::parser_callback_t limit_depth = [&too_deep](int depth, json::parse_event_t event, json&) {
    const bool opens = event == json::parse_event_t::object_start || event == json::parse_event_t::array_start;
    if (opens && depth >= kMaxJsonBodyDepth) too_deep = true;  // depth counts the levels around it
    return !too_deep;
  };
  json parsed = json::parse(raw.begin(), raw.end(), limit_depth, false);
  if (too_deep)
    return {std::nullopt, fmt::format("invalid args for command `{}`: the body is nested deeper than {} levels",
                                      command, kMaxJsonBodyDepth)};
  if (parsed.is_discarded())
    return {std::nullopt, fmt::format("invalid args for command `{}`: the body is not JSON", command)};
  return {std::move(parsed), {}};
}

}  // namespace lv
