#pragma once
// The last device list, kept 2 s so a page that asks again at once gets it without a new scan.
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "device/available_device.h"

namespace lv::device {

class DeviceListCache {
 public:
  // A list stored less than 2 s ago, with fresh connected flags; nothing when stale or empty.
  std::optional<std::vector<AvailableDevice>> get(const std::optional<std::string>& connected_port);
  void store(const std::vector<AvailableDevice>& list);
  void invalidate();

 private:
  using Clock = std::chrono::steady_clock;
  std::mutex m_;
  std::optional<std::pair<Clock::time_point, std::vector<AvailableDevice>>> entry_;
};

}  // namespace lv::device
