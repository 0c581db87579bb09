/*
 * Holds one timestamped device list under a mutex; a lookup marks the connected port on its own
 * copy, so the stored list keeps what it was given.
 */
#include "device/device_list_cache.h"

namespace lv::device {
namespace {

constexpr auto kCacheLifetime = std::chrono::seconds(2);

}  // namespace

std::optional<std::vector<AvailableDevice>> DeviceListCache::get(const std::optional<std::string>& connected_port) {
  std::lock_guard lock(m_);
  // An entry exactly 2 s old already counts as stale; it stays in place until store or invalidate.
  if (!entry_ || Clock::now() - entry_->first >= kCacheLifetime) return std::nullopt;
  auto list = entry_->second;
  for (auto& d : list) {
    d.connected = connected_port && d.id == *connected_port;
    if (d.connected) {
      d.kind = "studio";
      d.busy_reason = std::string(kConnectedReason);
    }
  }
  return list;
}

void DeviceListCache::store(const std::vector<AvailableDevice>& list) {
  std::lock_guard lock(m_);
  entry_.emplace(Clock::now(), list);
}

void DeviceListCache::invalidate() {
  std::lock_guard lock(m_);
  entry_.reset();
}

}  // namespace lv::device
