#pragma once
// "floating.json" in the configuration folder, and the one lock every read-modify-write holds.
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>

#include "core/result.h"
#include "floating/floating_config.h"

namespace lv::floating {

class ConfigStore {
 public:
  // Names the configuration folder; none when the shell cannot name one.
  using FolderSource = std::function<std::optional<std::filesystem::path>()>;
  explicit ConfigStore(FolderSource folder) : folder_(std::move(folder)) {}

  std::optional<std::filesystem::path> config_path() const;

  // The file's record, or the defaults on any failure. Takes no lock.
  FloatingConfig read_config() const;
  // Replaces the file whole, so an interrupted write leaves the old content. Takes no lock.
  Result<void> save_config(const FloatingConfig& config) const;

  FloatingConfig load_config();
  Result<FloatingConfig> update_config(const std::function<void(FloatingConfig&)>& change);
  // The incoming booleans, the incoming x and y where they are numbers, always the stored placement.
  Result<FloatingConfig> merge_preferences(const FloatingConfig& incoming);
  // Stores the capsule's closing position in logical pixels unless a placement is stored; failures are ignored.
  void remember_position(double physical_x, double physical_y, double scale);
  Result<void> save_placement(const CapsulePlacement& placement);

 private:
  FolderSource folder_;
  std::mutex lock_;
};

}  // namespace lv::floating
