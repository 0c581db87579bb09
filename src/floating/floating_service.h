#pragma once
// The floating capsule: its configuration file, its window and placement, and the detail window's
// revision handshake. Owns the stored detail request and installs the floating commands.
#include <mutex>
#include <optional>
#include <string>

#include "core/command_table.h"
#include "floating/config_store.h"
#include "floating/detail_request.h"
#include "floating/window_system.h"

namespace lv::floating {

inline constexpr std::string_view kCapsule = "floating";
inline constexpr std::string_view kDetail = "floating-detail";

class FloatingService {
 public:
  FloatingService(WindowSystem& windows, ConfigStore::FolderSource config_folder)
      : windows_(windows), store_(std::move(config_folder)) {}

  // Forgets the stored detail request and asks the detail window to close; failures are ignored.
  void close_detail();

  ConfigStore& store() { return store_; }

  // Capsule window.
  Answer is_open();
  Answer toggle(bool open, const FloatingConfig& config);
  Answer set_config(const FloatingConfig& config);
  Answer reset_position();
  Answer get_config();
  Answer get_position();
  Answer move(double x, double y);
  Answer set_size(double width, double height);
  Answer transparency_supported();
  Answer get_environment();
  Answer apply_frame(const FloatingRect& frame);
  Answer save_placement(const CapsulePlacement& placement);

  // Detail window.
  Answer update_detail(const std::optional<FloatingDetailRequest>& request);
  Answer get_detail();
  Answer detail_action(const std::string& action, std::optional<std::uint64_t> revision);

 private:
  Answer open_capsule(const FloatingConfig& config);
  Answer close_capsule();
  Result<void> place_initially(const FloatingConfig& config);
  void remember_position();
  Result<void> place_detail(const FloatingRect& frame);
  Answer acknowledge(bool focus, std::optional<std::uint64_t> revision);

  std::optional<FloatingDetailRequest> stored_detail();
  void store_detail(std::optional<FloatingDetailRequest> request);

  WindowSystem& windows_;
  ConfigStore store_;
  std::mutex detail_lock_;  // held only while the request is copied or replaced
  std::optional<FloatingDetailRequest> detail_;
};

// The 15 floating commands, bound to the service.
void install_floating_commands(CommandTable& table, FloatingService& service);

}  // namespace lv::floating
