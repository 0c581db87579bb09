#pragma once
// Steering the monitor program through its control files: the agent mode, the layer map and the
// task-slot activations.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "monitor/monitor_lifecycle.h"

namespace lv::monitor {

// Writes the mode word, then starts (any mode but "off") or stops ("off") the monitor as needed.
StatusOrError monitor_set_mode(std::string_view mode, const LifecycleEnvironment& env);

// Replaces harness_map.json; the monitor program is left alone.
Check monitor_push_mapping(const std::map<std::string, std::string>& mapping);

// Appends "K:<slot + 1>" to ble_commands.txt.
Check activate_slot(std::uint8_t slot);

}  // namespace lv::monitor
