#pragma once
// The layer map the monitor program reads: which keypad layer belongs to which agent.
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace lv::monitor {

// A layer number as the map writes it: the plain decimal text of 0 to 31 ("05", "+1", " 1" and "" are not).
bool valid_layer_key(std::string_view key);

// The value trimmed and lower-cased when it names one of the six agents.
std::optional<std::string> normalised_agent_id(std::string_view value);

// The bytes of harness_map.json: compact JSON {"mapping":{...}}, keys in byte-wise order;
// else the text of the first failing entry.
Result<std::string> serialize_harness_mapping(const std::map<std::string, std::string>& mapping);

}  // namespace lv::monitor
