#pragma once
// One row of a device list as the page receives it.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace lv::device {

// The busy reason of the row of the connected port.
inline constexpr std::string_view kConnectedReason = "当前已连接";

struct AvailableDevice {
  std::string label;
  std::string id;
  std::string kind;  // "studio", "other", "busy"; "monitor" never leaves the scan
  std::optional<std::string> busy_reason;
  bool connected = false;
};

inline nlohmann::ordered_json to_json(const AvailableDevice& d) {
  nlohmann::ordered_json j;
  j["label"] = d.label;
  j["id"] = d.id;
  j["kind"] = d.kind;
  j["busyReason"] = d.busy_reason ? nlohmann::ordered_json(*d.busy_reason) : nlohmann::ordered_json(nullptr);
  j["connected"] = d.connected;
  return j;
}

}  // namespace lv::device
